/**
 * The mock back end as the browser tests inject it into the page before the page's own scripts
 * run: the bridge is installed from the setup the test put in `window.__mockSetup`, and the
 * mock stays reachable as `window.__mock` for the test to drive. Page pictures addressed to
 * the window's scheme are redirected to the test server, which draws canned pictures.
 */
import { MockBackend, type MockComparison, type MockFile } from './backend';

export interface BrowserMockSetup {
  files?: Record<string, MockFile>;
  /** Commands answered after a delay, in milliseconds. */
  delays?: Record<string, number>;
  /** Commands that fail with the given text. */
  failures?: Record<string, string>;
  /** Commands answered with the given value, such as `launch_path`. */
  answers?: Record<string, unknown>;
  /** What every comparison comes to. */
  comparison?: MockComparison;
  /** Install no bridge at all: the page runs as outside the program's window. */
  noBridge?: boolean;
}

declare global {
  interface Window {
    __mockSetup?: BrowserMockSetup;
    __mock?: MockBackend;
  }
}

const SCHEME_BASE = 'velkora://localhost/';
const TEST_SERVER_BASE = '/__mock/';

function redirectPictures(): void {
  const rewrite = (value: string) =>
    value.startsWith(SCHEME_BASE) ? TEST_SERVER_BASE + value.slice(SCHEME_BASE.length) : value;
  const src = Object.getOwnPropertyDescriptor(HTMLImageElement.prototype, 'src');
  if (src?.set) {
    Object.defineProperty(HTMLImageElement.prototype, 'src', {
      ...src,
      set(this: HTMLImageElement, value: string) {
        src.set?.call(this, rewrite(String(value)));
      },
    });
  }
  const setAttribute = Element.prototype.setAttribute;
  Element.prototype.setAttribute = function (name: string, value: string) {
    const redirected = this instanceof HTMLImageElement && name.toLowerCase() === 'src';
    setAttribute.call(this, name, redirected ? rewrite(String(value)) : value);
  };
}

const setup = window.__mockSetup ?? {};
if (!setup.noBridge) {
  const mock = new MockBackend(setup.files ?? {});
  for (const [command, ms] of Object.entries(setup.delays ?? {})) mock.delay(command, ms);
  for (const [command, value] of Object.entries(setup.answers ?? {})) mock.handle(command, () => value);
  for (const [command, text] of Object.entries(setup.failures ?? {})) {
    mock.handle(command, () => {
      throw text;
    });
  }
  mock.comparison = setup.comparison ?? null;
  mock.install(window);
  window.__mock = mock;
}
redirectPictures();
