import { cleanup } from '@testing-library/react';
import { afterEach } from 'vitest';

// jsdom draws nothing on a canvas; without this it reports every attempt as an error.
HTMLCanvasElement.prototype.getContext = () => null;

afterEach(() => {
  cleanup();
  delete window.velkoraShell;
  window.localStorage.clear();
  delete document.documentElement.dataset.theme;
});
