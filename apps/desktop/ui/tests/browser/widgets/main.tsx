/**
 * A test page for the shared widgets in a real browser: menu buttons at the window's edges,
 * a dialog that closes on Escape, and every icon. Actions the menus run are recorded in
 * `window.__selected`, Escapes the dialog saw in `window.__dialogEscapes`.
 */
import { useEffect, useState, type CSSProperties } from 'react';
import { createRoot } from 'react-dom/client';
import '../../../src/styles/index.css';
import { Icon } from '../../../src/widgets/Icon';
import { ICON_PATHS } from '../../../src/widgets/iconPaths';
import { Popover, type PopoverEntry } from '../../../src/widgets/Popover';
import type { Point } from '../../../src/widgets/popoverPlacement';

declare global {
  interface Window {
    __selected: string[];
    __dialogEscapes: number;
  }
}
window.__selected = [];
window.__dialogEscapes = 0;

const entry = (id: string, fields: Partial<PopoverEntry> = {}): PopoverEntry => ({
  id,
  label: `Пункт ${id}`,
  onSelect: () => window.__selected.push(id),
  ...fields,
});

const ABC = [
  entry('A', { key: '⌘S', checked: true }),
  entry('B', { disabled: true, checked: false }),
  entry('C', { sepBefore: true, key: '⇧⌘S' }),
];
const MANY = Array.from({ length: 40 }, (_, i) => entry(`N${i}`));

function MenuButton(props: { id: string; entries: PopoverEntry[]; alignRight?: boolean; style: CSSProperties }) {
  const [anchor, setAnchor] = useState<Point | null>(null);
  return (
    <>
      <button
        id={props.id}
        type="button"
        className="tb text"
        style={{ position: 'fixed', ...props.style }}
        onClick={(event) => {
          const box = event.currentTarget.getBoundingClientRect();
          const point = { x: props.alignRight ? box.right : box.left, y: box.bottom + 4 };
          setAnchor((open) => (open ? null : point));
        }}
      >
        {props.id}
      </button>
      <Popover anchor={anchor} entries={props.entries} alignRight={props.alignRight} onClose={() => setAnchor(null)} />
    </>
  );
}

function Dialog() {
  const [open, setOpen] = useState(true);
  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (event.key !== 'Escape') return;
      window.__dialogEscapes += 1;
      setOpen(false);
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, []);
  if (!open) return null;
  return <div id="dialog" className="toast">Диалог открыт</div>;
}

function WidgetPage() {
  return (
    <div className="app">
      <MenuButton id="open-abc" entries={ABC} style={{ left: 20, top: 20 }} />
      <MenuButton id="open-right" entries={ABC} style={{ right: 2, top: 80 }} />
      <MenuButton id="open-right-aligned" entries={ABC} alignRight style={{ left: 2, top: 140 }} />
      <MenuButton id="open-bottom" entries={ABC} style={{ left: 300, bottom: 10 }} />
      <MenuButton id="open-tall" entries={MANY} style={{ left: 600, top: 150 }} />
      <Dialog />
      <div id="icons" style={{ position: 'fixed', left: 20, top: 300, display: 'flex', flexWrap: 'wrap', gap: 8, width: 400 }}>
        {Object.keys(ICON_PATHS).map((name) => (
          <span key={name} title={name}>
            <Icon name={name} />
          </span>
        ))}
        <span title="unknown">
          <Icon name="no-such-icon" size={24} />
        </span>
      </div>
    </div>
  );
}

createRoot(document.getElementById('root')!).render(<WidgetPage />);
