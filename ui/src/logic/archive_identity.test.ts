import { describe, expect, it } from 'vitest';
import type { ZipAnalysis, ZipFileEntry } from '../native/compare_types';
import { same_archive } from './archive_identity';

const file = (path: string, size: number): ZipFileEntry => ({ path, size, category: 'Regular' });

const COMPARED: ZipAnalysis = {
  zip_path: '/dl/update.zip',
  detected_script: 'pma-voice',
  total_files: 3,
  total_size: 300,
  files: [file('fxmanifest.lua', 100), file('client/main.lua', 150), file('config.lua', 50)],
  config_files: ['config.lua'],
  escrow_files: [],
  sql_files: [],
  regular_files: ['client/main.lua'],
  has_fxmanifest: true,
  root_folder: 'pma-voice',
  resource_folders: ['pma-voice'],
};

describe('same_archive', () => {
  it.each<[string, Partial<ZipAnalysis>, boolean]>([
    ['the same analysis again', {}, true],
    ['another path and root only', { zip_path: '/dl/other.zip', root_folder: 'pma-voice-main' }, true],
    ['another script in the same file name', { detected_script: 'ox_target', resource_folders: ['ox_target'] }, false],
    ['no script any more', { detected_script: null }, false],
    ['another resource folder', { resource_folders: ['pma-voice', 'extra'] }, false],
    ['no resource folders any more', { resource_folders: [] }, false],
    ['one member more', { files: [...COMPARED.files, file('new.lua', 1)] }, false],
    ['one member less', { files: COMPARED.files.slice(0, 2) }, false],
    ['a member of another size', { files: [file('fxmanifest.lua', 100), file('client/main.lua', 151), file('config.lua', 50)] }, false],
    ['a member renamed', { files: [file('fxmanifest.lua', 100), file('client/Main.lua', 150), file('config.lua', 50)] }, false],
    ['the members in another order', { files: [COMPARED.files[1]!, COMPARED.files[0]!, COMPARED.files[2]!] }, false],
  ])('%s', (_, change, same) => {
    expect(same_archive(COMPARED, { ...COMPARED, ...change })).toBe(same);
  });

  it('an absent script equals a null one, and absent lists equal empty ones', () => {
    const bare = { ...COMPARED, detected_script: undefined, resource_folders: [] };
    expect(same_archive(bare, { ...bare, detected_script: null })).toBe(true);
    expect(same_archive({ ...COMPARED, detected_script: null }, COMPARED)).toBe(false);
  });
});
