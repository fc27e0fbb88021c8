/** The self-test's steps with devices: printing to a file, the network scanner and the SANE test scanner. */
import { callCommand, commands, sleep, waitForRecognition, type ScanSource } from '../commands';
import type { SelftestRun } from './context';
import { fileSize, openInput } from './inputs';
import { isPresent, textOf } from './settings';
import { runStep, skip } from './steps';

/** The printed file is looked for this many times, this far apart. */
const PRINT_TRIES = 60;
const PRINT_TRY_MS = 500;
/** How long the network scan's recognition may take. */
const SCAN_RECOGNITION_LIMIT_MS = 10 * 60 * 1000;
/** The SANE scan is made at this resolution or at the source's lowest below it. */
const SANE_MAX_DPI = 150;

export async function printStep(run: SelftestRun): Promise<void> {
  await runStep(run.steps, 'печать в файл', async () => {
    if (!isPresent(run.settings.print)) skip('печать в файл без диалога здесь не проверяется');
    await openInput(run, 'cifrovoj.pdf');
    const target = run.paths.output('pechat.pdf');
    await callCommand('selftest_print_file', { path: target });
    for (let i = 0; i < PRINT_TRIES; i += 1) {
      const size = await fileSize(target);
      if (size > 0) return `${size} байт`;
      await sleep(PRINT_TRY_MS);
    }
    throw 'файл печати не появился за 30 с';
  });
}

export async function esclStep(run: SelftestRun): Promise<void> {
  await runStep(run.steps, 'сканирование по сети (eSCL)', async () => {
    const address = textOf(run.settings.escl) ?? skip('нет имитатора МФУ');
    const device = await commands.scanAddAddress(address);
    const scanned = await commands.scanRun({ device: device.id, source: 'platen', mode: 'RGB24', resolution: 300 }, null);
    if (scanned.pages.length === 0) throw 'МФУ не отдало страниц';
    const view = await commands.scanOpen(
      scanned.pages.map((page) => page.path),
      'Скан самопроверки',
    );
    await waitForRecognition(SCAN_RECOGNITION_LIMIT_MS);
    return `«${device.name}»: страниц ${view.pageCount}, распознано`;
  });
}

/** The first source that is not a feeder, its grey mode and its lowest resolution up to 150. */
export function saneChoice(source: ScanSource): { mode: string; resolution: number } {
  const gray = source.modes.find((m) => m.id.toLowerCase().startsWith('gray'));
  return {
    mode: (gray ?? source.modes[0])?.id ?? 'Gray',
    resolution: Math.min(SANE_MAX_DPI, ...source.resolutions),
  };
}

export async function saneStep(run: SelftestRun): Promise<void> {
  await runStep(run.steps, 'сканирование SANE', async () => {
    if (!isPresent(run.settings.sane)) skip('нет тестового сканера SANE');
    const { devices } = await commands.scanDevices();
    const device = devices.find((d) => d.id.startsWith('sane:test'));
    if (!device) throw `тестовый сканер не найден среди: ${devices.map((d) => d.id).join(', ') || 'пусто'}`;
    const source = device.sources.find((s) => !s.feeder) ?? device.sources[0];
    if (!source) throw 'у сканера нет источников';
    const scanned = await commands.scanRun({ device: device.id, source: source.id, ...saneChoice(source) }, null);
    if (scanned.pages.length === 0) throw 'нет страниц';
    await commands.scanDiscard(scanned.pages.map((page) => page.path)).catch(() => undefined);
    return `«${device.name}»: страниц ${scanned.pages.length}`;
  });
}
