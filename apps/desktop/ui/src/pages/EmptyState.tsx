export interface EmptyStateProps {
  busy: boolean;
  onOpen?: () => void;
  /** When given, the "Сканировать…" button is shown. */
  onScan?: () => void;
}

/** What the page area shows without a document. */
export function EmptyState({ busy, onOpen, onScan }: EmptyStateProps) {
  if (busy) return <div className="empty">Открываю…</div>;
  return (
    <div className="empty">
      <div className="big">Откройте PDF или картинку или перетащите файл сюда</div>
      <div>Правка слов, распознавание сканов, поиск, поворот и порядок страниц, печать, экспорт в Markdown</div>
      <div className="empty-actions">
        <button type="button" onClick={onOpen}>
          Открыть файл…
        </button>
        {onScan && (
          <button type="button" onClick={onScan}>
            Сканировать…
          </button>
        )}
      </div>
    </div>
  );
}
