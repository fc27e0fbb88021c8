import react from '@vitejs/plugin-react';
import { defineConfig } from 'vitest/config';

// Component and unit tests in jsdom. The browser tests have their own configuration.
export default defineConfig({
  plugins: [react()],
  test: {
    environment: 'jsdom',
    globals: true,
    include: ['src/**/*.test.{ts,tsx}', 'tests/unit/**/*.test.{ts,tsx}', 'tests/wire/**/*.test.ts'],
    setupFiles: ['tests/setup.ts'],
    restoreMocks: true,
    // Generous limits: a busy machine makes a test slower, never a failure.
    testTimeout: 60_000,
    hookTimeout: 60_000,
  },
});
