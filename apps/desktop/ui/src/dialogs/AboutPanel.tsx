import { useState } from 'react';
import { commands, errorText, type BuildInfo } from '../commands';
import { ABOUT_LINKS, COMPONENTS_TEXT, versionLine } from './aboutText';

export interface AboutPanelProps {
  build: BuildInfo | null;
  /** The root's update check, not silent. */
  onCheckUpdates: () => void;
}

/** Name, version and build, the update check, the maker's pages, the components and their notices. */
export function AboutPanel({ build, onCheckUpdates }: AboutPanelProps) {
  return (
    <>
      <h3>Велкора — интеллектуальный PDF-редактор</h3>
      <p>{versionLine(build)}</p>
      <div className="row-buttons">
        <button type="button" className="secondary" onClick={onCheckUpdates}>
          Проверить обновления
        </button>
      </div>
      <h4>Документы и помощь</h4>
      <div className="links">
        {ABOUT_LINKS.map((link) => (
          <button
            key={link.url}
            type="button"
            className="link"
            onClick={() => void commands.openUrl(link.url).catch(() => undefined)}
          >
            {link.text}
          </button>
        ))}
      </div>
      <h4>Сторонние компоненты</h4>
      <p>{COMPONENTS_TEXT}</p>
      <NoticesText />
    </>
  );
}

/**
 * The notices file, fetched when asked for; its failure text takes its place. Leaving the
 * section unmounts it, so the next visit starts with the button again.
 */
function NoticesText() {
  const [text, setText] = useState<string | null>(null);
  if (text !== null) return <pre className="notices">{text}</pre>;
  const load = () =>
    commands
      .thirdPartyNotices()
      .then(setText)
      .catch((failure) => setText(errorText(failure)));
  return (
    <button type="button" className="link-button" onClick={() => void load()}>
      Лицензии сторонних компонентов
    </button>
  );
}
