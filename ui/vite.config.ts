/// <reference types="vitest/config" />
import { defineConfig } from 'vite';
import react from '@vitejs/plugin-react';

// Relative asset addresses keep the page working when a host serves it from the
// root of its own scheme (quillo://app/) as well as from 127.0.0.1.
export default defineConfig({
  base: './',
  plugins: [react()],
  server: { port: 14200, strictPort: true },
  preview: { port: 14200, strictPort: true },
  build: {
    outDir: 'dist',
    emptyOutDir: true,
    assetsInlineLimit: 0,
    chunkSizeWarningLimit: 1024,
  },
  test: {
    environment: 'jsdom',
    include: ['src/**/*.test.{ts,tsx}'],
    restoreMocks: true,
    setupFiles: ['src/test-setup.ts'],
  },
});
