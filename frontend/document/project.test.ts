import { describe, expect, it } from 'vitest';
import { checkProjectPath, createEditorDocument, createLayer, createProject, ensureKeyframe, hideGuideLayers, keyAtFrame, newId } from './project';
import { validateProject } from './validateProject';
import { rectangle } from './fixtures/fixtures';

describe('new documents', () => {
  it('has the defaults of a new document', () => {
    const project = createProject();
    expect(Object.keys(project)).toEqual(['schemaVersion', 'id', 'name', 'width', 'height', 'fps', 'background', 'duration', 'layers', 'assets']);
    expect(project).toMatchObject({ schemaVersion: 59, name: 'Untitled', width: 960, height: 540, fps: 24, background: '#ffffff', duration: 48, assets: [] });
    expect(project.layers).toHaveLength(1);
    expect(project.layers[0]).toMatchObject({ name: 'Layer 1', visible: true, locked: false, keys: [{ frame: 0, shapes: [] }] });
    expect(project.layers[0].drawingMode).toBeUndefined();
    expect(() => validateProject(project)).not.toThrow();
  });

  it('opens editor documents with a merge layer', () => {
    expect(createEditorDocument().layers[0].drawingMode).toBe('merge');
  });

  it('makes version-4 UUIDs', () => {
    const id = newId();
    expect(id).toMatch(/^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
    expect(newId()).not.toBe(id);
  });
});

describe('keys by frame', () => {
  const layer = () => {
    const l = createLayer('L');
    l.keys = [
      { frame: 2, shapes: [rectangle('a')] },
      { frame: 6, shapes: [rectangle('b')] },
    ];
    return l;
  };

  it.each([
    [0, 2],
    [2, 2],
    [5, 2],
    [6, 6],
    [100, 6],
  ])('keyAtFrame(%i) answers the key at frame %i', (frame, expected) => {
    expect(keyAtFrame(layer(), frame).frame).toBe(expected);
  });

  it('ensureKeyframe on an existing key with blank false changes nothing', () => {
    const l = layer();
    l.keys[1].openMotionTween = { affine: false, ease: 'linear' };
    const before = JSON.stringify(l);
    ensureKeyframe(l, 6);
    expect(JSON.stringify(l)).toBe(before);
  });

  it('ensureKeyframe with blank true empties the key and drops its open tween', () => {
    const l = layer();
    l.keys[1].openMotionTween = { affine: false, ease: 'linear' };
    ensureKeyframe(l, 6, true);
    expect(l.keys[1]).toEqual({ frame: 6, shapes: [] });
  });

  it('ensureKeyframe inserts a copy of the held artwork in frame order', () => {
    const l = layer();
    const key = ensureKeyframe(l, 4);
    expect(l.keys.map((k) => k.frame)).toEqual([2, 4, 6]);
    expect(key.shapes).toEqual(l.keys[0].shapes);
    expect(key.shapes[0]).not.toBe(l.keys[0].shapes[0]);
    expect(ensureKeyframe(l, 8, true).shapes).toEqual([]);
  });
});

describe('checkProjectPath', () => {
  it.each(['assets/a.json', 'a/b-c_d.e/f', 'x'])('accepts %s', (path) => {
    expect(checkProjectPath(path)).toBe(path);
  });
  it.each(['a//b', './a', 'a/../b', 'a/.', '/a', 'a:b', '', ' ', 'a b', 'é'])('refuses %j', (path) => {
    expect(() => checkProjectPath(path)).toThrow('Unsafe project-relative path');
  });
});

describe('hideGuideLayers', () => {
  it('answers the project itself when no guide layer is visible', () => {
    const project = createProject();
    expect(hideGuideLayers(project)).toBe(project);
  });

  it('answers a copy with visible guide layers hidden', () => {
    const project = createProject();
    project.layers.push({ ...createLayer('Guide'), guideLayer: true });
    const shown = hideGuideLayers(project);
    expect(shown).not.toBe(project);
    expect(shown.layers[1].visible).toBe(false);
    expect(project.layers[1].visible).toBe(true);
    expect(shown.layers[0]).toBe(project.layers[0]);
  });
});
