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
    // A file's first hook builds its test page with Vite and starts chromium: on a machine busy
    // with builds that has taken over a minute. The bound is there for a hang, not for speed.
    hookTimeout: 180_000,
  },
});
