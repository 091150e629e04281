// @vitest-environment node
// match_local_scripts on a large server: 2,000 resources against a 5,000-script
// catalogue with bundles and 15,000 manifests (and half and double that, to show
// the cost grows linearly).
import { bench, describe } from 'vitest';
import type { WebManifest, WebScript } from '../service/types';
import { match_local_scripts } from './match';
import type { ScannedResource } from './types';

function corpus(resources: number, scripts: number) {
  const catalogue: WebScript[] = [];
  const manifests: WebManifest[] = [];
  for (let i = 0; i < scripts; i++) {
    const slug = `script_${i % Math.floor(scripts * 0.8)}`; // every fifth slug listed twice
    catalogue.push({
      id: i, slug, name: `Script ${i}`, latest_version: `1.${i % 7}`, partner_name: `Partner ${i % 40}`,
      partner_tier: i % 3 === 0 ? 'premium' : 'regular',
      ...(i % 4 === 0 ? {} : { bundle_id: i % 250, bundle_name: `Bundle ${i % 250}` }),
    });
    for (let v = 0; v < 3; v++) manifests.push({ script_slug: slug, version: `1.${v + 1}`, ...(v === 2 ? {} : { bundle_id: i % 250 }) });
  }
  const local: ScannedResource[] = [];
  for (let i = 0; i < resources; i++) {
    local.push({ slug: i % 5 === 4 ? `esx_custom_${i}` : `script_${i * 2}`, version: '1.0', file_count: 12 });
  }
  return { local, catalogue, manifests };
}

const sizes = [
  ['1,000 resources, 2,500 scripts', corpus(1_000, 2_500)],
  ['2,000 resources, 5,000 scripts', corpus(2_000, 5_000)],
  ['4,000 resources, 10,000 scripts', corpus(4_000, 10_000)],
] as const;

describe('match_local_scripts', () => {
  const quiet = console.log;
  for (const [name, { local, catalogue, manifests }] of sizes) {
    bench(
      name,
      () => {
        match_local_scripts(local, catalogue, manifests);
      },
      {
        warmupIterations: 10,
        time: 1500,
        setup: () => {
          console.log = () => {};
        },
        teardown: () => {
          console.log = quiet;
        },
      },
    );
  }
});
