import { cleanup } from '@testing-library/react';
import { afterEach } from 'vitest';

afterEach(() => {
  cleanup();
  delete window.velkoraShell;
  window.localStorage.clear();
  delete document.documentElement.dataset.theme;
});
