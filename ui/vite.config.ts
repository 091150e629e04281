// Builds the embedded page. The two addresses are build settings handed over by
// the CMake build as environment variables; the defaults match its cache defaults.
import { defineConfig } from 'vitest/config';
import preact from '@preact/preset-vite';

const service_endpoint = process.env.KESTRAVON_SERVICE_ENDPOINT ?? 'http://127.0.0.1:8790';
const asset_portal = process.env.KESTRAVON_ASSET_PORTAL ?? 'https://portal.cfx.re';

export default defineConfig({
  plugins: [preact()],
  define: {
    __KESTRAVON_SERVICE_ENDPOINT__: JSON.stringify(service_endpoint.replace(/\/+$/, '')),
    __KESTRAVON_ASSET_PORTAL__: JSON.stringify(asset_portal.replace(/\/+$/, '')),
  },
  // The development server the stand-in service also lets read its replies.
  server: { host: '127.0.0.1', port: 1420, strictPort: true },
  build: {
    target: 'es2021',
    // Every file goes into the program's asset table; keep fonts and icons as files.
    assetsInlineLimit: 0,
    reportCompressedSize: false,
  },
  test: {
    environment: 'happy-dom',
    include: ['src/**/*.test.ts', 'src/**/*.test.tsx'],
    benchmark: { include: ['src/**/*.bench.ts'] },
  },
});
