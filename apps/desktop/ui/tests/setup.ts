import { cleanup, configure } from '@testing-library/react';
import { afterEach } from 'vitest';

// Waiting for the screen to change may take long on a busy machine.
configure({ asyncUtilTimeout: 10_000 });

// jsdom draws nothing on a canvas; without this it reports every attempt as an error.
HTMLCanvasElement.prototype.getContext = () => null;

afterEach(() => {
  cleanup();
  delete window.velkoraShell;
  window.localStorage.clear();
  delete document.documentElement.dataset.theme;
});
