import { useEffect, useReducer, type Dispatch } from 'react';
import { commands, errorText, type ScannedPage } from '../commands';
import { Icon } from '../widgets/Icon';
import { Modal } from '../widgets/Modal';
import { ScanAddressRow } from './ScanAddressRow';
import { currentSource, deviceLabels, offeredResolutions, resolutionLabel, SCAN_CAPTION_ROOM, scanCaption } from './scanChoice';
import { currentDevice, INITIAL_SCAN_STATE, scanReducer, type ScanAction, type ScanState } from './scanState';

export interface ScanDialogProps {
  open: boolean;
  /** The program runs on Windows: the system's scanner wizard is offered. */
  windows: boolean;
  /** The user finished with these pages, in this order. */
  onDone: (paths: string[]) => void;
  onClose: () => void;
}

const SEARCH_HINT = 'Ищу сканеры в сети… обычно 3 секунды; спящее МФУ просыпается дольше.';
const NOT_FOUND =
  'Сканеры не найдены. Включите МФУ и проверьте, что компьютер в той же сети, — затем «Искать снова» ' +
  'или укажите адрес МФУ (он есть в его меню «Сеть»).';

/** A search does not make the dialog busy: a new one may start while one runs, the last answer wins. */
async function search(dispatch: Dispatch<ScanAction>): Promise<void> {
  dispatch({ type: 'searchStarted' });
  try {
    dispatch({ type: 'searchAnswered', list: await commands.scanDevices() });
  } catch (failure) {
    dispatch({ type: 'searchFailed', error: errorText(failure) });
  }
}

/** Runs one scan, address probe or wizard run: busy until it ends, its failure shown. */
async function work(dispatch: Dispatch<ScanAction>, run: () => Promise<void>): Promise<void> {
  dispatch({ type: 'workStarted' });
  try {
    await run();
  } catch (failure) {
    dispatch({ type: 'failed', error: errorText(failure) });
  } finally {
    dispatch({ type: 'workEnded' });
  }
}

/** Deleting page files reports nothing and is not waited for. */
function discard(pages: readonly ScannedPage[]): void {
  if (pages.length > 0) commands.scanDiscard(pages.map((p) => p.path)).catch(() => undefined);
}

/**
 * The scan dialog: finds the scanners, scans pages into one folder, shows them as a strip to
 * reorder and prune, and hands their paths to the root. It stays mounted for the whole run, so
 * the device, source, mode and resolution of one opening are proposed again at the next.
 */
export function ScanDialog({ open, windows, onDone, onClose }: ScanDialogProps) {
  const [state, dispatch] = useReducer(scanReducer, INITIAL_SCAN_STATE);

  useEffect(() => {
    if (!open) return;
    dispatch({ type: 'opened' });
    void search(dispatch);
  }, [open]);

  if (!open) return null;

  const { busy, pages } = state;
  const device = currentDevice(state);
  const source = currentSource(device, state.sourceId);

  const scan = () => {
    if (!device || !source) return;
    const params = {
      device: device.id,
      source: source.id,
      mode: source.modes.length > 0 ? state.modeId : '',
      resolution: state.resolution,
    };
    void work(dispatch, async () => dispatch({ type: 'scanned', result: await commands.scanRun(params, state.dir) }));
  };
  const addAddress = () => {
    const address = (state.address ?? '').trim();
    if (!address || busy) return;
    void work(dispatch, async () => dispatch({ type: 'deviceAdded', device: await commands.scanAddAddress(address) }));
  };
  const runWizard = () =>
    void work(dispatch, async () => {
      const files = await commands.scanWia();
      if (files.length > 0) onDone([...pages.map((p) => p.path), ...files]);
    });
  const cancel = () => {
    if (busy) return;
    discard(pages);
    onClose();
  };

  return (
    <Modal title="Сканирование" className="cmp-dialog scan-dialog" onClose={cancel} closeDisabled={busy}>
      <div className="modal-body cmp-body">
        {/* The not-found note's room is kept while the search runs and after it, so the buttons
            below do not move when the answer comes. */}
        <div className="scan-devices">
          <div className="note cmp-problem scan-room" data-room={NOT_FOUND} aria-hidden="true" />
          <DeviceChoice state={state} dispatch={dispatch} />
        </div>
        <ScanAddressRow
          address={state.address}
          busy={busy}
          onType={(text) => dispatch({ type: 'addressTyped', text })}
          onAdd={addAddress}
        />
        {state.error !== null && <div className="note cmp-problem">{state.error}</div>}
        {/* The strip's room is kept from the start, so the buttons below stay where they are when
            the first pages come. */}
        <div className="scan-pages-room">{pages.length > 0 && <PageStrip pages={pages} busy={busy} dispatch={dispatch} />}</div>
        <div className="dialog-actions">
          <button type="button" className="secondary" disabled={!device || busy} onClick={scan}>
            <span className="fixed-room" data-room={SCAN_CAPTION_ROOM}>
              <span>{scanCaption(busy, source, pages.length)}</span>
            </span>
          </button>
          <button type="button" className="link-button" disabled={busy} onClick={() => void search(dispatch)}>
            Искать снова
          </button>
          {state.address === null && (
            <button
              type="button"
              className="link-button"
              disabled={busy}
              onClick={() => dispatch({ type: 'addressShown' })}
            >
              По адресу…
            </button>
          )}
          {windows && (
            <button type="button" className="link-button" disabled={busy} onClick={runWizard}>
              Мастер Windows…
            </button>
          )}
          <span className="grow" />
          <button type="button" className="secondary" disabled={busy} onClick={cancel}>
            Отмена
          </button>
          <button
            type="button"
            className="primary"
            disabled={busy || pages.length === 0}
            onClick={() => onDone(pages.map((p) => p.path))}
          >
            Готово
          </button>
        </div>
      </div>
    </Modal>
  );
}

interface PartProps {
  state: ScanState;
  dispatch: Dispatch<ScanAction>;
}

/** The search hint, the not-found note, or the drop-downs of device, source, mode and resolution. */
function DeviceChoice({ state, dispatch }: PartProps) {
  const { devices, busy } = state;
  if (devices === null) return <div className="hint-text">{SEARCH_HINT}</div>;
  if (devices.length === 0) {
    return <div className="note cmp-problem">{state.searchNote ? `${NOT_FOUND} ${state.searchNote}` : NOT_FOUND}</div>;
  }
  const device = currentDevice(state);
  const source = currentSource(device, state.sourceId);
  const labels = deviceLabels(devices);
  return (
    <div className="scan-choices">
      <ChoiceRow
        id="scan-device"
        label="Сканер"
        value={state.deviceId}
        busy={busy}
        options={devices.map((d, i) => [d.id, labels[i]])}
        onChange={(id) => dispatch({ type: 'deviceChosen', id })}
      />
      {device && device.sources.length > 1 && (
        <ChoiceRow
          id="scan-source"
          label="Откуда"
          value={source?.id ?? ''}
          busy={busy}
          options={device.sources.map((s) => [s.id, s.label])}
          onChange={(id) => dispatch({ type: 'sourceChosen', id })}
        />
      )}
      {source && source.modes.length > 0 && (
        <ChoiceRow
          id="scan-mode"
          label="Цвет"
          value={state.modeId}
          busy={busy}
          options={source.modes.map((m) => [m.id, m.label])}
          onChange={(id) => dispatch({ type: 'modeChosen', id })}
        />
      )}
      <ChoiceRow
        id="scan-dpi"
        label="Качество"
        value={String(state.resolution)}
        busy={busy}
        options={offeredResolutions(source).map((r) => [String(r), resolutionLabel(r)])}
        onChange={(dpi) => dispatch({ type: 'resolutionChosen', dpi: Number(dpi) })}
      />
    </div>
  );
}

interface ChoiceRowProps {
  id: string;
  label: string;
  value: string;
  busy: boolean;
  /** Pairs of value and text. */
  options: ReadonlyArray<readonly [string, string]>;
  onChange: (value: string) => void;
}

function ChoiceRow({ id, label, value, busy, options, onChange }: ChoiceRowProps) {
  return (
    <div className="cmp-row">
      <label className="cmp-label" htmlFor={id}>
        {label}
      </label>
      <select
        id={id}
        className="field-select cmp-side"
        value={value}
        disabled={busy}
        onChange={(event) => onChange(event.target.value)}
      >
        {options.map(([optionValue, text]) => (
          <option key={optionValue} value={optionValue}>
            {text}
          </option>
        ))}
      </select>
    </div>
  );
}

interface PageStripProps {
  pages: readonly ScannedPage[];
  busy: boolean;
  dispatch: Dispatch<ScanAction>;
}

/** The scanned pages in a row that scrolls sideways, each with its move and remove buttons. */
function PageStrip({ pages, busy, dispatch }: PageStripProps) {
  return (
    <div className="scan-pages" aria-label="Отсканированные страницы">
      {pages.map((page, i) => (
        <figure key={page.path} className="scan-page">
          {page.thumb ? (
            <img src={page.thumb} width={96} alt={`Страница ${i + 1}`} />
          ) : (
            <div className="scan-pdf">PDF</div>
          )}
          <figcaption>
            <StripButton
              label="Раньше"
              icon="prev"
              disabled={busy || i === 0}
              onClick={() => dispatch({ type: 'pageMoved', index: i, step: -1 })}
            />
            {i + 1}
            <StripButton
              label="Позже"
              icon="next"
              disabled={busy || i === pages.length - 1}
              onClick={() => dispatch({ type: 'pageMoved', index: i, step: 1 })}
            />
            <StripButton
              label="Убрать страницу"
              icon="close"
              disabled={busy}
              onClick={() => {
                discard([page]);
                dispatch({ type: 'pageRemoved', index: i });
              }}
            />
          </figcaption>
        </figure>
      ))}
    </div>
  );
}

function StripButton(props: { label: string; icon: string; disabled: boolean; onClick: () => void }) {
  return (
    <button
      type="button"
      className="tb"
      title={props.label}
      aria-label={props.label}
      disabled={props.disabled}
      onClick={props.onClick}
    >
      <Icon name={props.icon} size={12} />
    </button>
  );
}
