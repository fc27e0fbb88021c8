/**
 * The application root rendered against the mock back end, for the tests of its flows: what a
 * test drives (menu items, keys, dialogs' answers) and what it reads (notices, page slots).
 */
import { act, render, screen } from '@testing-library/react';
import { StrictMode } from 'react';
import { afterEach, beforeEach, vi } from 'vitest';
import { ApplicationRoot } from '../../src/app/ApplicationRoot';
import { askLaunchQuestions } from '../../src/app/launch';
import { MockBackend, type MockFile } from '../mock/backend';

/** Lets the page's pending answers and renders run; with fake timers, moves them on by `ms`. */
export async function settle(ms = 0): Promise<void> {
  await act(async () => {
    if (vi.isFakeTimers()) await vi.advanceTimersByTimeAsync(ms);
    else await new Promise((resolve) => setTimeout(resolve, ms));
  });
  await act(async () => {
    await Promise.resolve();
  });
}

export interface RootOptions {
  strict?: boolean;
  /** Prepares the mock before the root mounts, as the launch commands must be. */
  setup?: (backend: MockBackend) => void;
  /** Asks the launch questions before the root mounts and hands them to it, as the page does. */
  launchAsked?: boolean;
}

export async function startRoot(files: Record<string, MockFile> = {}, options: RootOptions = {}) {
  const backend = new MockBackend(files);
  options.setup?.(backend);
  backend.install();
  const root = <ApplicationRoot launch={options.launchAsked ? askLaunchQuestions() : undefined} />;
  const view = render(options.strict ? <StrictMode>{root}</StrictMode> : root);
  await settle();
  return {
    backend,
    ...view,
    menu: async (id: string) => {
      act(() => backend.emit('menu', id));
      await settle();
    },
    /** Opens `path` through the open dialog. */
    open: async (...paths: string[]) => {
      backend.openAnswers.push(paths);
      act(() => backend.emit('menu', 'open'));
      await settle();
    },
  };
}

/** The notices shown; a closed one keeps its room unseen ("gone") while the pointer is over them. */
export const notices = () => [...document.querySelectorAll('.toast:not(.gone)')].map((t) => t.textContent);
export const errorNotices = () => [...document.querySelectorAll('.toast.error:not(.gone)')].map((t) => t.textContent);
export const pageSlots = () => document.querySelectorAll('.page-slot').length;
/** The accessible name of the open dialog, or null. */
export const dialogTitle = () => screen.queryByRole('dialog')?.getAttribute('aria-label') ?? null;

/**
 * Page pictures load at once (jsdom loads none), so the page slots show their word layers.
 * Answers the function that puts the real pictures back.
 */
export function loadPicturesAtOnce(): () => void {
  return stubPictures({ load: true });
}

/**
 * Pictures made with `new Image()` tell `seen` of each address they are given, and load at once
 * when `load` is set or holds for the address (otherwise never). Answers the function that puts
 * the real pictures back.
 */
export function stubPictures({
  seen,
  load,
}: {
  seen?: (address: string) => void;
  load: boolean | ((address: string) => boolean);
}): () => void {
  class StubImage {
    onload: (() => void) | null = null;
    onerror: (() => void) | null = null;
    decoding = '';
    private address = '';
    get src() {
      return this.address;
    }
    set src(value: string) {
      this.address = value;
      seen?.(value);
      if (load === true || (load !== false && load(value))) queueMicrotask(() => this.onload?.());
    }
  }
  vi.stubGlobal('Image', StubImage);
  return () => vi.unstubAllGlobals();
}

/** The area's visible height, so that this many pixels of pages count as near and get their words. */
export function viewHeight(px: number): () => void {
  const spy = vi.spyOn(HTMLElement.prototype, 'clientHeight', 'get').mockReturnValue(px);
  return () => spy.mockRestore();
}

/**
 * The system clipboard as a list of the texts written to it, and page pictures that load at
 * once, for each test of the file; both put back after each test.
 */
export function withClipboardAndPictures(): { texts: string[] } {
  const clipboard = { texts: [] as string[] };
  let restorePictures = () => undefined as void;
  beforeEach(() => {
    restorePictures = loadPicturesAtOnce();
    clipboard.texts = [];
    Object.defineProperty(navigator, 'clipboard', {
      configurable: true,
      value: { writeText: async (text: string) => void clipboard.texts.push(text) },
    });
  });
  afterEach(() => {
    restorePictures();
    Reflect.deleteProperty(navigator, 'clipboard');
  });
  return clipboard;
}
