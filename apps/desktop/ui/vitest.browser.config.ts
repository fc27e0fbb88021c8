import { defineConfig } from 'vitest/config';

// Tests that drive the built page in a real browser (Debian's chromium through playwright-core),
// with the mock back end injected into the page. They run one file at a time so that the
// browsers do not compete for the machine's cores.
export default defineConfig({
  test: {
    environment: 'node',
    include: ['tests/browser/**/*.test.ts'],
    fileParallelism: false,
    testTimeout: 30_000,
    hookTimeout: 60_000,
  },
});
