/**
 * What the browser tests share: a local server for a built page (with the window's content
 * security policy and canned page pictures), Debian's chromium driven by playwright-core, and
 * the mock back end injected into every page before its own scripts run.
 */
import { existsSync, mkdirSync, readFileSync, statSync } from 'node:fs';
import { createServer, type Server } from 'node:http';
import type { AddressInfo } from 'node:net';
import { extname, join, normalize, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import react from '@vitejs/plugin-react';
import { build as esbuild } from 'esbuild';
import { chromium, type Browser, type BrowserContext, type Page } from 'playwright-core';
import { build as viteBuild } from 'vite';
import { afterAll, beforeAll } from 'vitest';
import { pagePictureSvg, PICTURE_ROUTE } from '../mock/pictures';
import type { MockFile } from '../mock/backend';
import type { BrowserMockSetup } from '../mock/browser';

export const UI_ROOT = resolve(fileURLToPath(new URL('../..', import.meta.url)));
/** The product build that the window embeds: where vite.config.ts writes it. */
export const DIST_DIR = resolve(process.env.VELKORA_UI_DIST ?? join(UI_ROOT, '../dist'));
/** Where the tests keep what they make: builds of test pages, screenshots. */
export const TEST_OUT_DIR = resolve(
  process.env.VELKORA_UI_TEST_OUT ?? join(UI_ROOT, 'node_modules/.cache/velkora-ui-tests'),
);

/** The policy the window sends with every page of the interface. */
export const CONTENT_SECURITY_POLICY =
  "default-src 'self'; img-src 'self' data: velkora: http://velkora.localhost; " +
  "style-src 'self' 'unsafe-inline'";

const CHROMIUM = process.env.VELKORA_CHROMIUM ?? '/usr/bin/chromium';

const CONTENT_TYPES: Record<string, string> = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.svg': 'image/svg+xml',
  '.png': 'image/png',
};

export interface StaticServer {
  url: string;
  close(): Promise<void>;
}

/** Serves the files of `root` on the loopback address, "/" being "/index.html". */
export async function serveBuild(root: string): Promise<StaticServer> {
  if (!existsSync(join(root, 'index.html'))) {
    throw new Error(`${root}/index.html is missing: build the interface first (npm run build)`);
  }
  const server: Server = createServer((request, response) => {
    const path = decodeURIComponent(new URL(request.url ?? '/', 'http://localhost').pathname);
    if (path === '/favicon.ico') {
      // Chromium asks for it on its own; the window never does.
      response.writeHead(204);
      response.end();
      return;
    }
    const picture = PICTURE_ROUTE.exec(path);
    if (picture) {
      response.writeHead(200, { 'Content-Type': 'image/svg+xml', 'Cache-Control': 'no-store' });
      response.end(pagePictureSvg(Number(picture[2]), Number(picture[3])));
      return;
    }
    const file = normalize(join(root, path === '/' ? '/index.html' : path));
    if (!file.startsWith(root) || !existsSync(file) || !statSync(file).isFile()) {
      response.writeHead(404, { 'Content-Type': 'text/plain; charset=utf-8' });
      response.end('нет такого файла');
      return;
    }
    response.writeHead(200, {
      'Content-Type': CONTENT_TYPES[extname(file)] ?? 'application/octet-stream',
      'Content-Security-Policy': CONTENT_SECURITY_POLICY,
      'Cache-Control': 'no-store',
    });
    response.end(readFileSync(file));
  });
  await new Promise<void>((done) => server.listen(0, '127.0.0.1', done));
  const { port } = server.address() as AddressInfo;
  return {
    url: `http://127.0.0.1:${port}`,
    close: () => new Promise((done) => server.close(() => done())),
  };
}

export async function launchChromium(): Promise<Browser> {
  return chromium.launch({
    executablePath: CHROMIUM,
    headless: true,
    args: [
      '--no-sandbox',
      '--disable-gpu',
      '--disable-background-networking',
      '--disable-component-update',
      '--disable-sync',
      '--no-first-run',
    ],
  });
}

let mockScript: string | undefined;

/** The mock back end bundled as one classic script for injection. */
async function mockBackendScript(): Promise<string> {
  if (!mockScript) {
    const result = await esbuild({
      entryPoints: [join(UI_ROOT, 'tests/mock/browser.ts')],
      bundle: true,
      format: 'iife',
      target: 'es2022',
      write: false,
    });
    mockScript = result.outputFiles[0].text;
  }
  return mockScript;
}

/** What a page reported while it ran: console errors, uncaught errors and policy violations. */
export interface PageProblems {
  errors: string[];
}

export interface OpenedPage {
  context: BrowserContext;
  page: Page;
  problems: PageProblems;
}

export interface OpenOptions {
  mock?: BrowserMockSetup;
  colorScheme?: 'light' | 'dark';
  viewport?: { width: number; height: number };
  /** Device pixels per CSS pixel; 1 unless given. */
  deviceScaleFactor?: number;
  /** Local storage of the page's origin before its scripts run. */
  storage?: Record<string, string>;
}

/** Opens `url` in a fresh context with the mock back end installed before the page's scripts. */
export async function openPage(browser: Browser, url: string, options: OpenOptions = {}): Promise<OpenedPage> {
  const context = await browser.newContext({
    viewport: options.viewport ?? { width: 1280, height: 860 },
    colorScheme: options.colorScheme ?? 'light',
    deviceScaleFactor: options.deviceScaleFactor ?? 1,
  });
  const problems: PageProblems = { errors: [] };
  await context.addInitScript(
    `window.__mockSetup = ${JSON.stringify(options.mock ?? {})};` +
      `(() => { const s = ${JSON.stringify(options.storage ?? null)};` +
      `if (s && !sessionStorage.getItem('__seeded')) { sessionStorage.setItem('__seeded', '1');` +
      `for (const [k, v] of Object.entries(s)) localStorage.setItem(k, v); } })();`,
  );
  await context.addInitScript(await mockBackendScript());
  const page = await context.newPage();
  page.on('console', (message) => {
    if (message.type() === 'error') problems.errors.push(message.text());
  });
  page.on('pageerror', (error) => problems.errors.push(String(error)));
  await page.goto(url);
  return { context, page, problems };
}

export function screenshotPath(name: string): string {
  const dir = join(TEST_OUT_DIR, 'screenshots');
  mkdirSync(dir, { recursive: true });
  return join(dir, name);
}

/** Builds the test page in `tests/browser/{name}`, with the product's style sheet, and answers its folder. */
export async function buildTestPage(name: string): Promise<string> {
  const outDir = join(TEST_OUT_DIR, name);
  await viteBuild({
    configFile: false,
    logLevel: 'error',
    root: join(UI_ROOT, 'tests/browser', name),
    plugins: [react()],
    build: { outDir, emptyOutDir: true, modulePreload: false, reportCompressedSize: false },
  });
  return outDir;
}

/** Builds the widget test page and answers its folder. */
export const buildWidgetPage = () => buildTestPage('widgets');

export interface ServedPage {
  /** The address of the served page. */
  url: () => string;
  browser: () => Browser;
}

/**
 * Serves the folder that `root` answers (the product build by default) and starts chromium
 * before the tests of the calling file, and ends both after them.
 */
export function servePageForTests(root: () => Promise<string> | string = () => DIST_DIR): ServedPage {
  let server: StaticServer | undefined;
  let browser: Browser | undefined;
  beforeAll(async () => {
    server = await serveBuild(await root());
    browser = await launchChromium();
  });
  afterAll(async () => {
    await browser?.close();
    await server?.close();
  });
  return { url: () => `${server!.url}/`, browser: () => browser! };
}

/**
 * Opens the built page with the mock's `files` and opens `paths` through the open dialog, the
 * last of them becoming the active document; answers once its first page picture is shown.
 */
export async function openWithDocuments(
  served: ServedPage,
  files: Record<string, MockFile>,
  paths: string[],
  options: OpenOptions = {},
): Promise<OpenedPage> {
  const opened = await openPage(served.browser(), served.url(), { ...options, mock: { ...options.mock, files } });
  await opened.page.waitForSelector('.app .empty');
  await opened.page.evaluate((list) => {
    window.__mock!.openAnswers.push(list);
    window.__mock!.emit('menu', 'open');
  }, paths);
  await opened.page.waitForFunction((count) => window.__mock!.callsOf('open_document').length === count, paths.length);
  await waitForPages(opened.page);
  return opened;
}

/**
 * Waits for a document's first page picture and then for its whole column: until a picture is
 * shown, the view draws only the slots near the top and stands one blank block for the rest.
 */
export async function waitForPages(page: Page): Promise<void> {
  await page.waitForSelector('img.page');
  await page.waitForFunction(() => !document.querySelector('.pages-rest'));
}

/**
 * Counts the mock back end's answers to `command` still in flight, in `window.__inFlight`, and
 * the most there ever were, in `window.__mostInFlight`.
 */
export function countInFlight(page: Page, command: string): Promise<void> {
  return page.evaluate((counted) => {
    const mock = window.__mock!;
    const invoke = mock.invoke.bind(mock);
    const w = window as unknown as { __inFlight: number; __mostInFlight: number };
    w.__inFlight = 0;
    w.__mostInFlight = 0;
    mock.invoke = async (name, args) => {
      if (name !== counted) return invoke(name, args);
      w.__mostInFlight = Math.max(w.__mostInFlight, ++w.__inFlight);
      try {
        return await invoke(name, args);
      } finally {
        w.__inFlight -= 1;
      }
    };
  }, command);
}
