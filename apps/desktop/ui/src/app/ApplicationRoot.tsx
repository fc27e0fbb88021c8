import { useEffect, useRef, useState } from 'react';
import { hasShellBridge, listenEvent, startFrameWatch } from '../commands';
import type { MenuId } from '../commands/records';
import { useThemeChoice } from '../styles/useTheme';
import type { ThemeChoice } from '../styles/theme';

/** The menu items that choose the theme. */
const THEME_ITEMS: Partial<Record<MenuId, ThemeChoice>> = {
  'theme-system': 'system',
  'theme-light': 'light',
  'theme-dark': 'dark',
};

/** Answer of the open actions until the document flows are built into the interface. */
export const OPEN_NOT_READY = 'Открытие файлов ещё не подключено в этой версии интерфейса';

/**
 * The interface's root while its document flows are still being built: the window's frame with
 * the empty page area, the theme applied at start and followed against the system, the frame
 * watchdog, the menu's theme items, and the drop highlight of dragged files. Opening a file
 * answers that it is not available yet.
 */
export function ApplicationRoot() {
  const [, chooseTheme] = useThemeChoice();
  const [notice, setNotice] = useState<string | null>(null);
  const [dropHighlight, setDropHighlight] = useState(false);
  const chooseRef = useRef(chooseTheme);
  chooseRef.current = chooseTheme;

  useEffect(() => startFrameWatch(), []);

  useEffect(
    () =>
      listenEvent('menu', (id) => {
        const theme = THEME_ITEMS[id as MenuId];
        if (theme) chooseRef.current(theme);
        else if (id === 'open') setNotice(OPEN_NOT_READY);
      }),
    [],
  );

  useEffect(() => {
    if (!hasShellBridge()) return;
    let stop: (() => void) | undefined;
    let unmounted = false;
    import('../commands/webview')
      .then(({ onDragDropEvent }) => {
        if (unmounted) return;
        stop = onDragDropEvent((event) => {
          setDropHighlight(event.type === 'enter' || event.type === 'over');
          if (event.type === 'drop' && event.paths.length > 0) setNotice(OPEN_NOT_READY);
        });
      })
      .catch(() => undefined);
    return () => {
      unmounted = true;
      stop?.();
    };
  }, []);

  return (
    <div className="app">
      <div className="toolbar">
        <div className="zone" />
        <div className="zone middle" />
        <div className="zone trailing" />
      </div>
      <div className="body">
        <div className={dropHighlight ? 'center drop-target' : 'center'}>
          <div className="empty">
            <div className="big">Откройте PDF или картинку или перетащите файл сюда</div>
            <div>
              Правка слов, распознавание сканов, поиск, поворот и порядок страниц, печать, экспорт
              в Markdown
            </div>
            <div className="empty-actions">
              <button type="button" onClick={() => setNotice(OPEN_NOT_READY)}>
                Открыть файл…
              </button>
            </div>
          </div>
        </div>
      </div>
      {notice && (
        <div className="toasts">
          <div className="toast error" role="alert" onClick={() => setNotice(null)}>
            {notice}
          </div>
        </div>
      )}
    </div>
  );
}
