import { describe, expect, it } from 'vitest';
import { rectangle } from './fixtures/fixtures';
import { memoryStore } from './fixtures/memoryStore';
import { createEditorDocument } from './project';
import { freezeDocument } from './documentValues';
import { loadPreviousManifest, loadProjectFolder, parseProjectManifest, partText, recordPartText, saveProjectFolder, stripAssetPayload } from './projectFolder';
import type { Project } from './records';
import { applySceneAction, sceneDataOf } from './scenes';
import { validateProject } from './validateProject';

function twoLayerProject(): Project {
  const project = createEditorDocument();
  project.name = 'Pond ü';
  project.layers[0].keys.push({ frame: 5, shapes: [rectangle('r1')], openMotionTween: { affine: false, ease: 'linear' } });
  project.layers.push({ id: 'second', name: 'Layer 2', visible: true, locked: false, keys: [{ frame: 0, shapes: [rectangle('r2', { x: 4 })] }] });
  return validateProject(project);
}

const png1x1 = (() => {
  const bytes = new Uint8Array(33);
  bytes.set([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0, 0, 0, 13, 0x49, 0x48, 0x44, 0x52]);
  new DataView(bytes.buffer).setUint32(16, 1);
  new DataView(bytes.buffer).setUint32(20, 1);
  return `data:image/png;base64,${Buffer.from(bytes).toString('base64')}`;
})();

describe('project folder format', () => {
  it('saves a document without scenes as manifest, scene, timeline and vectors parts, and loads it back equal', async () => {
    const store = memoryStore();
    const project = twoLayerProject();
    const saved = await saveProjectFolder(store, project, null, false);
    const manifest = JSON.parse(saved.manifest);
    const revision = manifest.revision as string;
    expect(Object.keys(manifest)).toEqual(['format', 'schemaVersion', 'revision', 'savedAt', 'document', 'scene', 'timeline', 'vectors']);
    expect(manifest.savedAt).toMatch(/^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$/);
    expect(store.writes).toEqual([`scenes/main-${revision}.json`, `timelines/main-${revision}.json`, `vectors/${revision}.json`, 'project.json']);
    expect(JSON.parse(store.files.get(`scenes/main-${revision}.json`)!)).toEqual({ id: 'main', name: 'Scene 1', timeline: `timelines/main-${revision}.json` });
    const timeline = JSON.parse(store.files.get(`timelines/main-${revision}.json`)!);
    expect(timeline[0].keys).toEqual([{ frame: 0, ref: `${project.layers[0].id}:0` }, { frame: 5, ref: `${project.layers[0].id}:5`, openMotionTween: { affine: false, ease: 'linear' } }]);
    expect(Object.keys(JSON.parse(store.files.get(`vectors/${revision}.json`)!))).toEqual([`${project.layers[0].id}:0`, `${project.layers[0].id}:5`, 'second:0']);
    for (const [path, text] of store.files) {
      expect(text.endsWith('}\n') || text.endsWith(']\n'), path).toBe(true);
      expect(text).toBe(`${JSON.stringify(JSON.parse(text), null, 2)}\n`);
    }
    expect(store.files.get('project.json')).toContain('"Pond ü"');
    const loaded = await loadProjectFolder(store, false);
    expect(loaded).toEqual({ document: project, manifest: saved.manifest, missing: [] });
  });

  it('two saves write two complete revisions; the manifest names the second and a stale expected text is refused', async () => {
    const store = memoryStore();
    const first = await saveProjectFolder(store, twoLayerProject(), null, false);
    const second = await saveProjectFolder(store, twoLayerProject(), first.manifest, false);
    expect(JSON.parse(second.manifest).revision).not.toBe(JSON.parse(first.manifest).revision);
    expect([...store.files.keys()].filter((path) => path !== 'project.json')).toHaveLength(6);
    expect(store.files.get('project.json')).toBe(second.manifest);
    await expect(saveProjectFolder(store, twoLayerProject(), first.manifest, false)).rejects.toThrow('Project changed on disk');
    expect(store.files.get('project.json')).toBe(second.manifest);
  });

  it('saves scenes with a catalog part and an autosave under its own manifest', async () => {
    const store = memoryStore();
    const project = validateProject(applySceneAction(twoLayerProject(), { kind: 'add', id: 'second-scene', data: sceneDataOf(createEditorDocument()) }));
    const saved = await saveProjectFolder(store, project, null, true);
    const manifest = JSON.parse(saved.manifest);
    expect(manifest.sceneCatalog).toBe(`scenes/catalog-${manifest.revision}.json`);
    expect(store.files.has('project.json')).toBe(false);
    expect((await loadProjectFolder(store, true)).document).toEqual(project);
    const noCatalog = { ...project };
    delete noCatalog.scenes;
    await expect(saveProjectFolder(memoryStore(), noCatalog, null, false)).rejects.toThrow();
  });

  it('writes a payload once, refuses a different one before any part, and reports a deleted payload as missing', async () => {
    const project = twoLayerProject();
    project.assets = [{ id: 'bmp', path: 'assets/bitmaps/bmp.json', bitmap: { name: 'dot.png', width: 1, height: 1, dataUrl: png1x1 } }];
    const store = memoryStore();
    const first = await saveProjectFolder(store, project, null, false);
    expect(store.files.get('assets/bitmaps/bmp.json')).toBe(JSON.stringify({ dataUrl: png1x1 }));
    expect(JSON.parse(first.manifest).document.assets).toEqual([stripAssetPayload(project.assets[0])]);
    store.writes.length = 0;
    await saveProjectFolder(store, project, first.manifest, false);
    expect(store.writes.some((path) => path.startsWith('assets/'))).toBe(false);
    expect((await loadProjectFolder(store, false)).document).toEqual(project);

    store.files.set('assets/bitmaps/bmp.json', '{"dataUrl":"data:image/png;base64,AAAA"}');
    store.writes.length = 0;
    await expect(saveProjectFolder(store, project, store.files.get('project.json')!, false)).rejects.toThrow('Bitmap asset conflict; original asset preserved.');
    expect(store.writes).toEqual([]);

    store.files.delete('assets/bitmaps/bmp.json');
    const loaded = await loadProjectFolder(store, false);
    expect(loaded.missing).toEqual(['assets/bitmaps/bmp.json']);
    expect(loaded.document.assets[0].bitmap?.dataUrl).toBeUndefined();
  });

  it('fails the whole load on a missing or corrupt file, naming the file and the reason', async () => {
    const store = memoryStore();
    const saved = await saveProjectFolder(store, twoLayerProject(), null, false);
    const { vectors, scene } = JSON.parse(saved.manifest);
    const cases: [string, (files: Map<string, string>) => void, string][] = [
      ['corrupt part', (files) => files.set(vectors, '{"broken'), `${vectors} could not be parsed: the file is not valid JSON.`],
      ['missing part', (files) => files.delete(vectors), `${vectors} could not be read: the file is missing.`],
      ['missing manifest', (files) => files.delete('project.json'), 'project.json could not be read: the file is missing.'],
      ['empty manifest', (files) => files.set('project.json', ''), 'project.json could not be parsed: the file is empty.'],
      ['null document', (files) => files.set('project.json', JSON.stringify({ ...JSON.parse(saved.manifest), document: null })), 'Unsupported .tvn manifest'],
      ['mismatched scene', (files) => files.set(scene, JSON.stringify({ id: 'main', name: 'Scene 1', timeline: 'timelines/other.json' })), 'Scene/timeline reference mismatch'],
    ];
    for (const [, damage, message] of cases) {
      const damaged = memoryStore(new Map(store.files));
      damage(damaged.files);
      await expect(loadProjectFolder(damaged, false).catch((error: Error) => error.message)).resolves.toBe(message);
    }
  });

  it('reports how many files of the folder have been read', async () => {
    const store = memoryStore();
    await saveProjectFolder(store, twoLayerProject(), null, false);
    const steps: string[] = [];
    await loadProjectFolder(store, false, ({ done, total, name }) => steps.push(`${done}/${total} ${name}`));
    expect(steps).toEqual(['1/4 Pond ü', '2/4 Pond ü', '3/4 Pond ü', '4/4 Pond ü']);
  });

  it('finds the newest earlier manifest whose document still loads', async () => {
    const store = memoryStore();
    const first = twoLayerProject();
    const older = await saveProjectFolder(store, first, null, false);
    const second = { ...structuredClone(first), name: 'Second' };
    const newer = await saveProjectFolder(store, second, older.manifest, false);
    const third = { ...structuredClone(first), name: 'Third' };
    const newest = await saveProjectFolder(store, third, newer.manifest, false);
    const snapshot = (text: string, savedAt: string) => JSON.stringify({ ...JSON.parse(text), savedAt });
    store.files.set('.tavrin/autosaves/previous-a.json', snapshot(older.manifest, '2026-01-01T00:00:00.000Z'));
    store.files.set('.tavrin/autosaves/previous-b.json', snapshot(newer.manifest, '2026-01-02T00:00:00.000Z'));
    store.files.set('.tavrin/autosaves/previous-c.json', '{"cut');
    store.files.set('.tavrin/autosaves/previous-d.json', snapshot(newest.manifest, '2026-01-03T00:00:00.000Z'));
    store.files.delete(JSON.parse(newest.manifest).vectors);
    const paths = [...store.files.keys()].filter((path) => path.startsWith('.tavrin/autosaves/previous-'));
    expect((await loadPreviousManifest(store, paths))?.document.name).toBe('Second');
    expect(await loadPreviousManifest(store, ['.tavrin/autosaves/previous-c.json'])).toBeNull();
  });

  const manifest = (schema: unknown, document: Record<string, unknown>, extra: Record<string, unknown> = {}) =>
    JSON.stringify({ format: 'tavrin-directory', schemaVersion: schema, revision: 'r', savedAt: '', document, scene: 's', timeline: 't', vectors: 'v', ...extra });
  it.each([
    ['a newer schema', manifest(62, { schemaVersion: 59 }), 'Unsupported .tvn manifest'],
    ['another format', JSON.stringify({ format: 'other', schemaVersion: 59, document: {} }), 'Unsupported .tvn manifest'],
    ['no document', JSON.stringify({ format: 'tavrin-directory', schemaVersion: 59 }), 'Unsupported .tvn manifest'],
    ['a null document', manifest(59, null as never), 'Unsupported .tvn manifest'],
    ['a list as document', manifest(59, [] as never), 'Unsupported .tvn manifest'],
    ['a number as scene path', manifest(59, { schemaVersion: 59 }, { scene: 5 }), 'Unsupported .tvn manifest'],
    ['no vectors path', manifest(59, { schemaVersion: 59 }, { vectors: undefined }), 'Unsupported .tvn manifest'],
    ['a list as manifest', '[]', 'Unsupported .tvn manifest'],
    ['root opacity bindings below 47', manifest(46, { schemaVersion: 46, opacityBindings: [] }), 'Root opacity bindings require schema 47.'],
    ['a schema 59 document in a schema 58 manifest', manifest(58, { schemaVersion: 59 }), 'Schema 59 documents require a schema 59 manifest.'],
    ['a schema 60 document in a schema 61 manifest', manifest(61, { schemaVersion: 60 }, { sceneCatalog: 'c' }), 'Schema 60 documents require a schema 60 manifest.'],
    ['scenes inside the manifest document', manifest(59, { schemaVersion: 59, scenes: {} }), 'Invalid scene catalog reference.'],
    ['a schema 61 manifest without catalog', manifest(61, { schemaVersion: 61 }), 'Invalid scene catalog reference.'],
    ['a catalog in a schema 59 manifest', manifest(59, { schemaVersion: 59 }, { sceneCatalog: 'c' }), 'Invalid scene catalog reference.'],
    ['a schema 52 document in a schema 50 manifest', manifest(50, { schemaVersion: 52 }), 'Schema 52 documents require a schema 52 manifest.'],
  ])('refuses a manifest with %s', (_name, text, message) => {
    expect(() => parseProjectManifest(text)).toThrow(message);
  });

  it('accepts a schema 59 document in a schema 60 manifest', () => {
    expect(parseProjectManifest(manifest(60, { schemaVersion: 59 })).schemaVersion).toBe(60);
  });

  it('builds a record part from its members\' texts exactly as the whole text, re-using frozen members', () => {
    const shapes = freezeDocument([rectangle('r1'), rectangle('r2', { x: -0.5 })]);
    const cases: Record<string, unknown>[] = [
      {},
      { only: [] },
      { 'a:0': shapes, 'b "ü":5': [{ text: 'line\nbreak', nested: { deep: [1, [2, {}]] } }], skipped: undefined, empty: {} },
      { 'a:0': shapes, later: shapes },
    ];
    for (const record of cases) expect(recordPartText(record)).toBe(partText(record));
  });

  it('saves a frozen document twice with the same part texts, and loads it back equal', async () => {
    const store = memoryStore();
    const project = freezeDocument(twoLayerProject());
    const first = await saveProjectFolder(store, project, null, false);
    const second = await saveProjectFolder(store, project, first.manifest, false);
    const vectors = (saved: string) => store.files.get(JSON.parse(saved).vectors as string);
    expect(vectors(second.manifest)).toBe(vectors(first.manifest));
    expect(vectors(first.manifest)).toBe(partText(Object.fromEntries(project.layers.flatMap((layer) => layer.keys.map((key) => [`${layer.id}:${key.frame}`, key.shapes])))));
    expect((await loadProjectFolder(store, false)).document).toEqual(project);
  });
});
