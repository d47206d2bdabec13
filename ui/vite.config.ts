/// <reference types="vitest/config" />
import { defineConfig } from 'vite';
import react from '@vitejs/plugin-react';

// Relative asset addresses keep the page working when a host serves it from the
// root of its own scheme (quillo://app/) as well as from 127.0.0.1.
// `npm run dev` with QUILLO_SERVE set to the address serve mode printed sends /api to
// that program, carrying its token; the Origin header of the dev page is dropped because
// serve mode accepts only its own.
function serveProxy() {
  const printed = process.env.QUILLO_SERVE;
  if (!printed) return undefined;
  const address = new URL(printed);
  const token = address.searchParams.get('token') ?? '';
  return {
    '/api': {
      target: address.origin,
      changeOrigin: true,
      configure: (proxy: { on(event: 'proxyReq', fn: (req: import('node:http').ClientRequest) => void): void }) => {
        proxy.on('proxyReq', (req) => {
          req.removeHeader('origin');
          req.setHeader('X-Quillo-Token', token);
        });
      },
    },
  };
}

export default defineConfig({
  base: './',
  plugins: [react()],
  server: { port: 14200, strictPort: true, proxy: serveProxy() },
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
