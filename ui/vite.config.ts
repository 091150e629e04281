// Builds the embedded page. The two addresses and the service's time limit are
// build settings handed over by the CMake build as environment variables; the
// defaults match its cache defaults for a build without tests.
import { defineConfig } from 'vitest/config';
import preact from '@preact/preset-vite';

const service_endpoint = process.env.KESTRAVON_SERVICE_ENDPOINT ?? 'http://127.0.0.1:8790';
const asset_portal = process.env.KESTRAVON_ASSET_PORTAL ?? 'https://portal.cfx.re';
const time_limit_ms = Number(process.env.KESTRAVON_SERVICE_TIME_LIMIT_MS ?? 15000);
if (!Number.isInteger(time_limit_ms) || time_limit_ms <= 0) {
  throw new Error('KESTRAVON_SERVICE_TIME_LIMIT_MS must be a whole number of milliseconds above 0');
}

export default defineConfig({
  plugins: [preact()],
  define: {
    __KESTRAVON_SERVICE_ENDPOINT__: JSON.stringify(service_endpoint.replace(/\/+$/, '')),
    __KESTRAVON_ASSET_PORTAL__: JSON.stringify(asset_portal.replace(/\/+$/, '')),
    __KESTRAVON_SERVICE_TIME_LIMIT_MS__: JSON.stringify(time_limit_ms),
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
