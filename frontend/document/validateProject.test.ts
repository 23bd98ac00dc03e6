import { describe, expect, it } from 'vitest';
import { firstShape, minimalProject, rectangle, symbolsProject } from './fixtures/fixtures';
import { checkProject, createValidationMemo, validateProject } from './validateProject';
import { cloneJson, freezeSnapshot } from '../base/plainData';
import type { Project, Shape } from './records';

type Case = [name: string, mutate: (project: Project) => void, error: string | null];

function run(mutate: (project: Project) => void, base: () => Project = minimalProject) {
  const project = base();
  mutate(project);
  return () => validateProject(project);
}

function expectOutcome(mutate: (project: Project) => void, error: string | null, base?: () => Project) {
  const check = run(mutate, base);
  if (error === null) expect(check).not.toThrow();
  else expect(check).toThrow(error);
}

const shape = (project: Project) => firstShape(project) as Shape & Record<string, unknown>;
const invalid = (label: string) => `Invalid project: ${label}`;

describe('validateProject: the document record', () => {
  const cases: Case[] = [
    ['a valid document passes', () => {}, null],
    ['schema 58 is refused until upgraded', (p) => void ((p as { schemaVersion: number }).schemaVersion = 58), invalid('unsupported schema version')],
    ['schema 62 is refused', (p) => void ((p as { schemaVersion: number }).schemaVersion = 62), invalid('unsupported schema version')],
    ['schema 60 passes', (p) => void ((p as { schemaVersion: number }).schemaVersion = 60), null],
    ['a restrictedArc on the document', (p) => void ((p as unknown as Record<string, unknown>).restrictedArc = {}), invalid('restricted arc timing belongs to independent group bindings')],
    ['live motion spans on the document', (p) => void ((p as unknown as Record<string, unknown>).liveMotionSpans = []), invalid('live motion spans belong to root layers')],
    ['a name of 200 characters', (p) => void (p.name = 'n'.repeat(200)), null],
    ['a name of 201 characters', (p) => void (p.name = 'n'.repeat(201)), invalid('identity')],
    ['a width of 8192', (p) => void (p.width = 8192), null],
    ['a width of 8193', (p) => void (p.width = 8193), invalid('stage dimensions')],
    ['a height of 0', (p) => void (p.height = 0), invalid('stage dimensions')],
    ['a fractional width', (p) => void (p.width = 10.5), invalid('stage dimensions')],
    ['an fps of 120', (p) => void (p.fps = 120), null],
    ['an fps of 23.976', (p) => void (p.fps = 23.976), null],
    ['an fps of 120.5', (p) => void (p.fps = 120.5), invalid('timing')],
    ['an fps below 1', (p) => void (p.fps = 0.5), invalid('timing')],
    ['a duration of 100000', (p) => void (p.duration = 100_000), null],
    ['a duration of 100001', (p) => void (p.duration = 100_001), invalid('timing')],
    ['a background with three digits', (p) => void (p.background = '#fff'), invalid('background')],
    ['a background in mixed case', (p) => void (p.background = '#AbCdEf'), null],
    ['a multi-frame pivot', (p) => void (p.multiFramePivot = { x: 1, y: 2 }), null],
    ['a multi-frame pivot beyond model numbers', (p) => void (p.multiFramePivot = { x: 10_000_001, y: 2 }), invalid('multi-frame pivot')],
    ['symbols that are not a list', (p) => void ((p as unknown as Record<string, unknown>).symbols = {}), invalid('symbol library')],
    ['no layers', (p) => void (p.layers = []), invalid('layers')],
    ['1001 layers', (p) => void (p.layers = Array.from({ length: 1001 }, (_, i) => ({ ...p.layers[1], id: `l${i}` }))), invalid('layers')],
    ['1000 layers', (p) => void (p.layers = Array.from({ length: 1000 }, (_, i) => ({ ...p.layers[1], id: `l${i}` }))), null],
    ['assets that are not a list', (p) => void ((p as unknown as Record<string, unknown>).assets = null), invalid('assets')],
  ];
  it.each(cases)('%s', (_name, mutate, error) => expectOutcome(mutate, error));

  it('refuses a value that is not an object', () => {
    expect(() => validateProject(null)).toThrow(invalid('expected an object'));
    expect(() => validateProject([])).toThrow(invalid('expected an object'));
  });

  it('answers a deep copy without undefined fields and leaves the input unchanged', () => {
    const project = minimalProject();
    (project as unknown as Record<string, unknown>).frameLabels = undefined;
    const before = JSON.stringify(project);
    const copy = validateProject(project);
    expect(copy).not.toBe(project);
    expect('frameLabels' in copy).toBe(false);
    copy.layers[0].name = 'changed';
    expect(JSON.stringify(project)).toBe(before);
  });
});

describe('validateProject: layers, folders and keys', () => {
  const cases: Case[] = [
    ['repeated layer ids', (p) => void (p.layers[1].id = 'layer-1'), invalid('layer metadata')],
    ['a layer without a boolean visible flag', (p) => void ((p.layers[0] as unknown as Record<string, unknown>).visible = 'yes'), invalid('layer metadata')],
    ['a layer outline flag that is not boolean', (p) => void ((p.layers[0] as unknown as Record<string, unknown>).outline = 1), invalid('layer outline')],
    ['an outline colour', (p) => void (p.layers[0].outlineColor = '#00ff00'), null],
    ['a bad outline colour', (p) => void (p.layers[0].outlineColor = 'green'), invalid('layer outline color')],
    ['opacity bindings on a layer', (p) => void ((p.layers[0] as unknown as Record<string, unknown>).opacityBindings = []), invalid('opacity bindings belong to the root document')],
    ['a guide layer', (p) => void (p.layers[1].guideLayer = true), null],
    ['a guide layer flag that is false', (p) => void ((p.layers[1] as unknown as Record<string, unknown>).guideLayer = false), invalid('root guide layer role')],
    ['a guide layer inside a mask', (p) => {
      p.layers[1].guideLayer = true;
      p.layerMasks = [{ maskLayerId: 'layer-2', layerIds: ['layer-1'] }];
    }, invalid('guide layers cannot participate in masks')],
    ['a restricted arc on a layer', (p) => void ((p.layers[0] as unknown as Record<string, unknown>).restrictedArc = {}), invalid('restricted arc timing belongs to independent group bindings')],
    ['a layer in a missing folder', (p) => void (p.layers[0].folderId = 'nowhere'), invalid('layer folder reference')],
    ['a layer in an existing folder', (p) => {
      p.folders = [{ id: 'f1', name: 'Folder' }];
      p.layers[0].folderId = 'f1';
    }, null],
    ['an unknown drawing mode', (p) => void ((p.layers[0] as unknown as Record<string, unknown>).drawingMode = 'paint'), invalid('drawing mode')],
    ['a first key after frame 0', (p) => void (p.layers[1].keys[0].frame = 1), invalid('initial keyframe')],
    ['a layer without keys', (p) => void (p.layers[1].keys = []), invalid('initial keyframe')],
    ['a key at the last frame', (p) => void (p.layers[0].keys[1].frame = 47), null],
    ['a key at a frame equal to the duration', (p) => void (p.layers[0].keys[1].frame = 48), invalid('keyframe ordering')],
    ['keys out of order', (p) => void p.layers[0].keys.push({ frame: 5, shapes: [] }), invalid('keyframe ordering')],
    ['a key whose shapes are not a list', (p) => void ((p.layers[0].keys[0] as unknown as Record<string, unknown>).shapes = {}), invalid('shapes')],
    ['folders with an empty name', (p) => void (p.folders = [{ id: 'f1', name: '' }]), invalid('folder metadata')],
    ['folders with a repeated id', (p) => void (p.folders = [{ id: 'f1', name: 'a' }, { id: 'f1', name: 'b' }]), invalid('folder metadata')],
    ['129 folders', (p) => void (p.folders = Array.from({ length: 129 }, (_, i) => ({ id: `f${i}`, name: 'x' }))), invalid('layer folders')],
    ['a folder cycle', (p) => void (p.folders = [{ id: 'a', name: 'a', parentId: 'b' }, { id: 'b', name: 'b', parentId: 'a' }]), invalid('folder cycle or depth')],
    ['a folder chain of 8', (p) => void (p.folders = Array.from({ length: 8 }, (_, i) => ({ id: `f${i}`, name: 'x', ...(i > 0 ? { parentId: `f${i - 1}` } : {}) }))), null],
    ['a folder chain of 9', (p) => void (p.folders = Array.from({ length: 9 }, (_, i) => ({ id: `f${i}`, name: 'x', ...(i > 0 ? { parentId: `f${i - 1}` } : {}) }))), invalid('folder cycle or depth')],
    ['a folder whose parent is missing', (p) => void (p.folders = [{ id: 'a', name: 'a', parentId: 'zzz' }]), invalid('folder parent')],
    ['guides', (p) => void (p.guides = [{ id: 'g', axis: 'x', position: 100_000 }]), null],
    ['a guide beyond 100000', (p) => void (p.guides = [{ id: 'g', axis: 'x', position: 100_001 }]), invalid('guide')],
    ['a guide on a third axis', (p) => void (p.guides = [{ id: 'g', axis: 'z' as 'x', position: 1 }]), invalid('guide')],
    ['guides that are not a list', (p) => void ((p as unknown as Record<string, unknown>).guides = 'x'), invalid('guides')],
  ];
  it.each(cases)('%s', (_name, mutate, error) => expectOutcome(mutate, error));
});

describe('validateProject: shapes', () => {
  const cases: Case[] = [
    ['a stroke width of 200', (p) => void (shape(p).strokeWidth = 200), null],
    ['a stroke width of 200.5', (p) => void (shape(p).strokeWidth = 200.5), invalid('shape geometry')],
    ['an x of 10,000,000', (p) => void (shape(p).x = 10_000_000), null],
    ['an x of 10,000,001', (p) => void (shape(p).x = 10_000_001), invalid('shape geometry')],
    ['a point of 10,000,001', (p) => void (shape(p).points = [{ x: 10_000_001, y: 0 }]), invalid('path points')],
    ['a negative width', (p) => void (shape(p).width = -1), invalid('shape geometry')],
    ['a missing points list', (p) => void delete (shape(p) as Partial<Shape>).points, invalid('shape geometry')],
    ['repeated shape ids in a key', (p) => void p.layers[0].keys[0].shapes.push(rectangle('rect-1')), invalid('shape identity')],
    ['the same shape id in two keys', (p) => void p.layers[0].keys[1].shapes.push(rectangle('rect-1')), null],
    ['an unknown kind', (p) => void (shape(p).kind = 'star' as Shape['kind']), invalid('shape kind')],
    ['a transform with determinant 1e-11', (p) => void (shape(p).transform = [1e-11, 0, 0, 1]), invalid('affine transform')],
    ['a transform with determinant 1e-10', (p) => void (shape(p).transform = [1e-10, 0, 0, 1]), null],
    ['a transform entry of 100001', (p) => void (shape(p).transform = [100_001, 0, 0, 1]), invalid('affine transform')],
    ['a pivot', (p) => void (shape(p).pivot = { x: 1, y: 1 }), null],
    ['a pivot that is not finite', (p) => void (shape(p).pivot = { x: Infinity, y: 1 }), invalid('transform pivot')],
    ['33 groups', (p) => void (shape(p).groups = Array.from({ length: 33 }, (_, i) => `g${i}`)), invalid('group ancestry')],
    ['32 groups', (p) => void (shape(p).groups = Array.from({ length: 32 }, (_, i) => `g${i}`)), null],
    ['repeated groups', (p) => void (shape(p).groups = ['a', 'a']), invalid('group ancestry')],
    ['a group id with a blank', (p) => void (shape(p).groups = ['a b']), invalid('group identity')],
    ['groups on a merge layer', (p) => {
      p.layers[0].drawingMode = 'merge';
      shape(p).groups = ['g'];
    }, invalid('groups require object drawing')],
    ['a group nested under two parents', (p) => {
      shape(p).groups = ['outer', 'inner'];
      p.layers[0].keys[0].shapes.push(rectangle('r2', { groups: ['inner'] }));
    }, invalid('group parent')],
    ['two members of a group split by another shape', (p) => {
      shape(p).groups = ['g'];
      p.layers[0].keys[0].shapes.push(rectangle('r2'), rectangle('r3', { groups: ['g'] }));
    }, invalid('group stacking')],
    ['a contiguous group', (p) => {
      shape(p).groups = ['g'];
      p.layers[0].keys[0].shapes.push(rectangle('r2', { groups: ['g'] }), rectangle('r3'));
    }, null],
    ['a group id equal to a shape id', (p) => void (shape(p).groups = ['rect-1']), invalid('group stacking')],
    ['control bounds on a rectangle', (p) => void (shape(p).controlBounds = true), invalid('control bounds require explicit path geometry')],
    ['a path with control bounds and one point', (p) => Object.assign(shape(p), { kind: 'path', controlBounds: true, points: [{ x: 0, y: 0 }] }), invalid('control bounds require explicit path geometry')],
    ['a path with control bounds and two points', (p) => Object.assign(shape(p), { kind: 'path', controlBounds: true, points: [{ x: 0, y: 0 }, { x: 1, y: 1 }] }), null],
    ['a bad fill colour', (p) => void (shape(p).fill = 'red'), invalid('paint')],
    ['a bone that is also attached', (p) => Object.assign(shape(p), {
      bone: { rigId: 'r', role: 'upper', start: 0, length: 1 },
      boneAttachment: { rigId: 'r', boneId: 'b', local: [1, 0, 0, 1, 0, 0] },
    }), invalid('a bone cannot also be attached artwork')],
    ['a bone with an extra field', (p) => void (shape(p).bone = { rigId: 'r', role: 'upper', start: 0, length: 1, extra: 1 } as unknown as Shape['bone']), 'Invalid bone binding.'],
    ['a bone of zero length', (p) => void (shape(p).bone = { rigId: 'r', role: 'upper', start: 0, length: 0 }), 'Invalid bone binding.'],
    ['a bone attachment with a singular basis', (p) => void (shape(p).boneAttachment = { rigId: 'r', boneId: 'b', local: [1, 1, 1, 1, 0, 0] }), 'Invalid bone attachment basis.'],
    ['a symbol id on a rectangle', (p) => void (shape(p).symbolId = 'x'), invalid('symbol reference')],
    ['an instance name on a rectangle', (p) => void (shape(p).instanceName = 'hero'), invalid('symbol instance name')],
    ['symbol playback on a rectangle', (p) => void (shape(p).symbolPlayback = { mode: 'loop', firstFrame: 0 }), invalid('symbol playback')],
    ['a gradient with one stop', (p) => void (shape(p).gradient = { kind: 'linear', from: { x: 0, y: 0 }, to: { x: 1, y: 0 }, stops: [{ offset: 0, color: '#000000' }] }), invalid('gradient')],
    ['a gradient with equal offsets', (p) => void (shape(p).gradient = { kind: 'linear', from: { x: 0, y: 0 }, to: { x: 1, y: 0 }, stops: [{ offset: 0.5, color: '#000000' }, { offset: 0.5, color: '#ffffff' }] }), null],
    ['a gradient stop below its predecessor', (p) => void (shape(p).gradient = { kind: 'linear', from: { x: 0, y: 0 }, to: { x: 1, y: 0 }, stops: [{ offset: 0.6, color: '#000000' }, { offset: 0.5, color: '#ffffff' }] }), invalid('gradient')],
    ['a gradient with 33 stops', (p) => void (shape(p).gradient = { kind: 'radial', from: { x: 0, y: 0 }, to: { x: 1, y: 0 }, stops: Array.from({ length: 33 }, () => ({ offset: 0, color: '#000000' })) }), invalid('gradient')],
    ['a gradient with 32 stops', (p) => void (shape(p).gradient = { kind: 'radial', from: { x: 0, y: 0 }, to: { x: 1, y: 0 }, stops: Array.from({ length: 32 }, () => ({ offset: 0, color: '#000000' })) }), null],
    ['an unknown shape drawing mode', (p) => void ((shape(p) as Record<string, unknown>).drawingMode = 'x'), invalid('shape mode')],
    ['an unknown fill rule', (p) => void ((shape(p) as Record<string, unknown>).fillRule = 'odd'), invalid('fill rule')],
    ['a contour of two points', (p) => Object.assign(shape(p), { kind: 'polygon', contours: [[{ x: 0, y: 0 }, { x: 1, y: 0 }]] }), invalid('polygon contours')],
    ['a polygon with handles and no fill rule', (p) => Object.assign(shape(p), { kind: 'polygon', contours: [[{ x: 0, y: 0, out: { x: 1, y: 1 } }, { x: 1, y: 0 }, { x: 1, y: 1 }]] }), invalid('curved compound fill rule')],
    ['a polygon with handles and "nonzero"', (p) => Object.assign(shape(p), { kind: 'polygon', fillRule: 'nonzero', contours: [[{ x: 0, y: 0, out: { x: 1, y: 1 } }, { x: 1, y: 0 }, { x: 1, y: 1 }]] }), invalid('curved compound fill rule')],
    ['a polygon with handles and "evenodd"', (p) => Object.assign(shape(p), { kind: 'polygon', fillRule: 'evenodd', contours: [[{ x: 0, y: 0, out: { x: 1, y: 1 } }, { x: 1, y: 0 }, { x: 1, y: 1 }]] }), null],
    ['a fill enabled flag that is a number', (p) => void ((shape(p) as Record<string, unknown>).fillEnabled = 0), invalid('fill enabled')],
    ['a group blur of radius 0 without effects', (p) => void (shape(p).groupBlur = { group: 'g', radius: 0 }), invalid('group blur')],
    ['a group blur of radius 0 with a blend mode', (p) => void (shape(p).groupBlur = { group: 'g', radius: 0, blendMode: 'screen' }), null],
    ['an instance tint on a rectangle', (p) => void (shape(p).instanceTint = { color: '#000000', amount: 1 }), invalid('symbol tint')],
    ['a drawing tint', (p) => void (shape(p).tint = { color: '#000000', amount: 1 }), null],
    ['a drawing tint over 1', (p) => void (shape(p).tint = { color: '#000000', amount: 1.5 }), invalid('drawing tint')],
    ['an instance blend on a rectangle', (p) => void (shape(p).instanceBlend = 'screen'), invalid('symbol blend mode')],
    ['an instance blur on a rectangle', (p) => void (shape(p).instanceBlur = 3), invalid('symbol blur radius')],
    ['a blend mode', (p) => void (shape(p).blendMode = 'linear-dodge'), null],
    ['an unknown blend mode', (p) => void (shape(p).blendMode = 'normal'), invalid('drawing blend mode')],
    ['a blur radius of 33', (p) => void (shape(p).blurRadius = 33), invalid('drawing blur radius')],
    ['a paint brightness of -1', (p) => void (shape(p).paintBrightness = -1), null],
    ['a paint brightness of 1.1', (p) => void (shape(p).paintBrightness = 1.1), invalid('paint brightness')],
    ['a closed flag that is a string', (p) => void ((shape(p) as Record<string, unknown>).closed = 'yes'), invalid('closed path')],
    ['an opacity of 1.01', (p) => void (shape(p).opacity = 1.01), invalid('opacity')],
    ['a negative corner radius', (p) => void (shape(p).cornerRadius = -1), invalid('corner radius')],
    ['a corner radius beyond half the height', (p) => void (shape(p).cornerRadius = 1000), null],
    ['an unknown stroke cap', (p) => void ((shape(p) as Record<string, unknown>).strokeCap = 'flat'), invalid('stroke cap')],
    ['an unknown stroke join', (p) => void ((shape(p) as Record<string, unknown>).strokeJoin = 'sharp'), invalid('stroke join')],
    ['a brush stroke without settings', (p) => void (shape(p).kind = 'brush'), invalid('brush settings')],
    ['a brush stroke with an opacity profile and a blend mode', (p) => Object.assign(shape(p), {
      kind: 'brush',
      brush: { pressure: true, tilt: false, minimum: 0.5, aspect: 1, angle: 0, opacityProfile: { minimum: 0, response: 1 } },
      blendMode: 'screen',
    }), invalid('drawing blend mode')],
    ['a Bezier shape with empty nodes', (p) => Object.assign(shape(p), { kind: 'bezier', nodes: [] }), invalid('Bezier nodes')],
    ['a Bezier shape with one node', (p) => Object.assign(shape(p), { kind: 'bezier', nodes: [{ x: 0, y: 0 }] }), null],
    ['a text shape without settings', (p) => void (shape(p).kind = 'text'), invalid('text')],
  ];
  it.each(cases)('%s', (_name, mutate, error) => expectOutcome(mutate, error));

  const textShape = (extra: Record<string, unknown>) => (p: Project) =>
    Object.assign(shape(p), {
      kind: 'text',
      text: { content: 'Hello', font: 'Sans', size: 12, bold: false, italic: false, align: 'left', ...extra },
    });
  const textCases: Case[] = [
    ['a plain text field', textShape({}), null],
    ['input without a dynamic binding', textShape({ input: true }), 'Input text requires an explicit flag and a dynamic text binding.'],
    ['input with a dynamic binding', textShape({ input: true, dynamicBinding: 'answer' }), null],
    ['the binding "constructor"', textShape({ dynamicBinding: 'constructor' }), 'Dynamic text requires an explicit binding name on a text field.'],
    ['a binding starting with a digit', textShape({ dynamicBinding: '1x' }), 'Dynamic text requires an explicit binding name on a text field.'],
    ['a font with a quote', textShape({ font: 'Sans"' }), invalid('text')],
    ['styled runs', textShape({ runs: [{ start: 0, end: 2, style: { bold: true } }] }), null],
    ['overlapping runs', textShape({ runs: [{ start: 0, end: 3, style: { bold: true } }, { start: 2, end: 4, style: { italic: true } }] }), 'Text runs must be disjoint and end at grapheme boundaries.'],
    ['a run style with an unknown field', textShape({ runs: [{ start: 0, end: 2, style: { underline: true } }] }), 'Invalid text run style.'],
    ['letter and word spacing of -20', textShape({ letterSpacing: -20, wordSpacing: -20 }), null],
    ['letter and word spacing of 200', textShape({ letterSpacing: 200, wordSpacing: 200 }), null],
    ['a letter spacing of -20.5', textShape({ letterSpacing: -20.5 }), invalid('text')],
    ['a letter spacing of 200.5', textShape({ letterSpacing: 200.5 }), invalid('text')],
    ['a word spacing of -21', textShape({ wordSpacing: -21 }), invalid('text')],
    ['a run letter spacing of 100', textShape({ letterSpacing: 150, runs: [{ start: 0, end: 2, style: { letterSpacing: -100 } }, { start: 2, end: 4, style: { letterSpacing: 100 } }] }), null],
    ['a run letter spacing of 101', textShape({ runs: [{ start: 0, end: 2, style: { letterSpacing: 101 } }] }), 'Invalid text run style.'],
  ];
  it.each(textCases)('%s', (_name, mutate, error) => expectOutcome(mutate, error));
});

describe('validateProject: symbols', () => {
  const sym = (p: Project) => (p.symbols as NonNullable<Project['symbols']>)[0] as unknown as Record<string, unknown>;
  const cases: Case[] = [
    ['the fixture passes', () => {}, null],
    ['an instance of a missing symbol', (p) => void (shape(p).symbolId = 'missing'), invalid('symbol reference')],
    ['an instance on a merge layer', (p) => void (p.layers[0].drawingMode = 'merge'), invalid('symbol reference')],
    ['an instance with paint brightness', (p) => void (shape(p).paintBrightness = 0.5), invalid('paint brightness')],
    ['an instance with a blend mode', (p) => void (shape(p).blendMode = 'screen'), invalid('drawing blend mode')],
    ['an instance with an instance blend', (p) => void (shape(p).instanceBlend = 'screen'), null],
    ['an instance name that is blank', (p) => void (shape(p).instanceName = '  '), invalid('symbol instance name')],
    ['a first frame of 10000', (p) => void (shape(p).symbolPlayback = { mode: 'loop', firstFrame: 10_000 }), invalid('symbol playback')],
    ['a keyframe cut on a movie', (p) => void (shape(p).symbolPlayback = { mode: 'movie', firstFrame: 0, keyframeCut: true }), invalid('graphic playback keyframe cut')],
    ['a keyframe cut on a loop', (p) => void (shape(p).symbolPlayback = { mode: 'loop', firstFrame: 0, keyframeCut: true }), null],
    ['repeated symbol ids', (p) => void ((p.symbols as NonNullable<Project['symbols']>)[1].id = 'graphic'), invalid('symbol identity')],
    ['an empty symbol id', (p) => void (sym(p).id = ''), invalid('symbol identity')],
    ['a movie button', (p) => void ((p.symbols as NonNullable<Project['symbols']>)[1].defaultPlayback = 'movie'), invalid('button insertion cannot use movie playback')],
    ['an unknown default playback', (p) => void (sym(p).defaultPlayback = 'once'), invalid('symbol default playback')],
    ['a blank symbol name', (p) => void (sym(p).name = ' '), invalid('symbol name')],
    ['negative symbol bounds', (p) => void (sym(p).width = -1), invalid('symbol bounds')],
    ['opacity bindings on a symbol', (p) => void (sym(p).opacityBindings = []), invalid('opacity bindings belong to the root document')],
    ['a restricted arc on a symbol', (p) => void (sym(p).restrictedArc = {}), invalid('restricted arc timing belongs to root group bindings')],
    ['an open motion tween with a third field', (p) => void (sym(p).openMotionTween = { affine: true, ease: 'linear', extra: 1 }), invalid('open motion tween settings')],
    ['an open motion tween with a bad cubic', (p) => void (sym(p).openMotionTween = { affine: true, ease: { kind: 'cubic', x1: 1.5, y1: 0, x2: 1, y2: 1 } }), 'Custom motion easing controls must be between 0 and 1.'],
    ['a base layer record', (p) => void (sym(p).baseLayer = { name: 'Art', visible: true, locked: false }), null],
    ['a base layer record without a name', (p) => void (sym(p).baseLayer = { visible: true, locked: false }), invalid('symbol base layer')],
    ['a symbol duration of 10001', (p) => void ((sym(p).timeline as Record<string, unknown>).duration = 10_001), invalid('symbol duration')],
    ['a timeline key at frame 0', (p) => void ((sym(p).timeline as { keys: { frame: number }[] }).keys[0].frame = 0), invalid('symbol timeline keys')],
    ['a symbol layer named "@base"', (p) => void ((sym(p).timeline as { layers: { id: string }[] }).layers[0].id = '@base'), invalid('symbol layer')],
    ['a symbol layer in a folder', (p) => void ((sym(p).timeline as { layers: Record<string, unknown>[] }).layers[0].folderId = 'f'), invalid('symbol layer')],
    ['a guide layer in a symbol', (p) => void ((sym(p).timeline as { layers: Record<string, unknown>[] }).layers[0].guideLayer = true), invalid('root guide layer role')],
    ['button states with three keys', (p) => void ((p.symbols as NonNullable<Project['symbols']>)[1].buttonStates = { up: 0, over: 0, down: 0 } as never), invalid('button state mapping')],
    ['a button state past the duration', (p) => void ((p.symbols as NonNullable<Project['symbols']>)[1].buttonStates = { up: 0, over: 1, down: 0, hit: 0 }), invalid('button state frame')],
    ['live motion on a symbol', (p) => void (sym(p).liveMotionSpans = []), invalid('live motion is root-only')],
    ['frame labels on a symbol itself', (p) => void (sym(p).frameLabels = []), invalid('symbol frame labels belong to its timeline')],
    ['frame labels in its timeline', (p) => void ((sym(p).timeline as Record<string, unknown>).frameLabels = [{ frame: 1, name: 'a' }]), null],
    ['timeline masks at schema 59', (p) => {
      (p as { schemaVersion: number }).schemaVersion = 59;
      (sym(p).timeline as Record<string, unknown>).layerMasks = [{ maskLayerId: 'inner', layerIds: ['@base'] }];
    }, invalid('symbol timeline masks require schema 60')],
    ['timeline masks at schema 60', (p) => void ((sym(p).timeline as Record<string, unknown>).layerMasks = [{ maskLayerId: 'inner', layerIds: ['@base'] }]), null],
    ['a symbol without artwork on any frame', (p) => {
      sym(p).shapes = [];
      (sym(p).timeline as { layers: { keys: { shapes: unknown[] }[] }[] }).layers[0].keys[0].shapes = [];
    }, 'Keep artwork on at least one frame of the symbol.'],
    ['a symbol that contains itself', (p) => void (sym(p).shapes as Shape[]).push({ ...firstShape(p), id: 'self' }), invalid('nested symbol cycle')],
    ['two symbols that contain each other', (p) => {
      (sym(p).shapes as Shape[]).push({ ...firstShape(p), id: 'b', symbolId: 'button' });
      (p.symbols as NonNullable<Project['symbols']>)[1].shapes.push({ ...firstShape(p), id: 'g', symbolId: 'graphic' });
    }, invalid('nested symbol cycle')],
    ['a root instance beyond 32 groups with its symbol', (p) => {
      (sym(p).shapes as Shape[])[0].groups = Array.from({ length: 20 }, (_, i) => `g${i}`);
      shape(p).groups = Array.from({ length: 13 }, (_, i) => `h${i}`);
    }, invalid('nested symbol group budget')],
  ];
  it.each(cases)('%s', (_name, mutate, error) => expectOutcome(mutate, error, symbolsProject));

  it('a nesting chain of 9 symbols breaks the expansion budget, 8 passes', () => {
    const chain = (length: number) => {
      const p = symbolsProject();
      const base = (p.symbols as NonNullable<Project['symbols']>)[1];
      p.symbols = Array.from({ length }, (_, i) => ({
        ...base,
        id: `s${i}`,
        buttonStates: undefined,
        shapes: i === length - 1 ? [rectangle('leaf')] : [{ ...firstShape(p), id: `i${i}`, symbolId: `s${i + 1}`, symbolPlayback: undefined }],
      }));
      shape(p).symbolId = 's0';
      return JSON.parse(JSON.stringify(p));
    };
    expect(() => validateProject(chain(8))).not.toThrow();
    expect(() => validateProject(chain(9))).toThrow(invalid('nested symbol expansion budget'));
  });
});

describe('validateProject: assets and bitmap fills', () => {
  const png = (width: number, height: number) => {
    const bytes = new Uint8Array(33);
    bytes.set([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0, 0, 0, 13, 0x49, 0x48, 0x44, 0x52]);
    new DataView(bytes.buffer).setUint32(16, width);
    new DataView(bytes.buffer).setUint32(20, height);
    return `data:image/png;base64,${Buffer.from(bytes).toString('base64')}`;
  };
  const bitmap = (extra: Record<string, unknown> = {}) => ({
    id: 'bmp',
    path: 'assets/bitmaps/bmp.json',
    bitmap: { name: 'photo.png', width: 100, height: 80, ...extra },
  });
  const cases: Case[] = [
    ['a bitmap asset', (p) => void (p.assets = [bitmap()]), null],
    ['a bitmap with a matching PNG header', (p) => void (p.assets = [bitmap({ dataUrl: png(100, 80) })]), null],
    ['a PNG header of 100 × 80 for an asset of 100 × 81', (p) => void (p.assets = [bitmap({ height: 81, dataUrl: png(100, 80) })]), invalid('bitmap PNG dimensions')],
    ['a data URL that is not a PNG', (p) => void (p.assets = [bitmap({ dataUrl: 'data:image/png;base64,AAAA' })]), invalid('bitmap PNG payload')],
    ['a bitmap of 4097 pixels wide', (p) => void (p.assets = [bitmap({ width: 4097 })]), invalid('bitmap dimensions')],
    ['a bitmap outside assets/bitmaps', (p) => void (p.assets = [{ ...bitmap(), path: 'assets/images/bmp.json' }]), invalid('bitmap location')],
    ['an asset outside assets/', (p) => void (p.assets = [{ ...bitmap(), path: 'other/bmp.json' }]), invalid('asset location')],
    ['an unsafe asset path', (p) => void (p.assets = [{ ...bitmap(), path: 'assets/../x.json' }]), 'Unsafe project-relative path'],
    ['two assets with one id', (p) => void (p.assets = [bitmap(), { ...bitmap(), path: 'assets/bitmaps/b.json' }]), invalid('duplicate asset')],
    ['an asset that is both bitmap and audio', (p) => void (p.assets = [{ ...bitmap(), audio: { name: 'a', format: 'pcm16-wav', sampleRate: 48000, channels: 1, frames: 1 } }]), invalid('ambiguous asset type')],
    ['an audio asset', (p) => void (p.assets = [{ id: 'snd', path: 'assets/audio/a.wav', audio: { name: 'a', format: 'pcm16-wav', sampleRate: 48000, channels: 2, frames: 10 } }]), null],
    ['an audio asset at 7999 Hz', (p) => void (p.assets = [{ id: 'snd', path: 'assets/audio/a.wav', audio: { name: 'a', format: 'pcm16-wav', sampleRate: 7999, channels: 2, frames: 10 } }]), invalid('audio metadata')],
    ['an audio asset of another format', (p) => void (p.assets = [{ id: 'snd', path: 'assets/audio/a.wav', audio: { name: 'a', format: 'mp3' as 'pcm16-wav', sampleRate: 48000, channels: 2, frames: 10 } }]), invalid('audio identity/format')],
    ['audio over the PCM budget', (p) => void (p.assets = [{ id: 'snd', path: 'assets/audio/a.wav', audio: { name: 'a', format: 'pcm16-wav', sampleRate: 48000, channels: 2, frames: 16_777_217 } }]), invalid('audio project PCM budget')],
    ['two fonts whose families differ only in case', (p) => void (p.assets = [
      { id: 'f1', path: 'assets/fonts/a.json', font: { family: 'Tavrin Font Serif', name: 'a', bytes: 100 } },
      { id: 'f2', path: 'assets/fonts/b.json', font: { family: 'Tavrin Font serif', name: 'b', bytes: 100 } },
    ]), invalid('duplicate embedded font family')],
    ['a font family without the prefix', (p) => void (p.assets = [{ id: 'f1', path: 'assets/fonts/a.json', font: { family: 'Serif', name: 'a', bytes: 100 } }]), 'Invalid embedded font metadata.'],
    ['a font with a broken payload', (p) => void (p.assets = [{ id: 'f1', path: 'assets/fonts/a.json', font: { family: 'Tavrin Font A', name: 'a', bytes: 100, dataUrl: 'data:font/ttf;base64,AAA' } }]), 'Invalid embedded TrueType payload.'],
    ['a bitmap fill of an existing bitmap', (p) => {
      p.assets = [bitmap()];
      shape(p).bitmap = { assetId: 'bmp', x: 0, y: 0, width: 10, height: 10 };
    }, null],
    ['a bitmap fill of a missing bitmap', (p) => void (shape(p).bitmap = { assetId: 'bmp', x: 0, y: 0, width: 10, height: 10 }), invalid('bitmap fill reference')],
    ['a bitmap fill of width 0', (p) => {
      p.assets = [bitmap()];
      shape(p).bitmap = { assetId: 'bmp', x: 0, y: 0, width: 0, height: 10 };
    }, invalid('bitmap fill mapping')],
    ['a bitmap fill transform entry of 101', (p) => {
      p.assets = [bitmap()];
      shape(p).bitmap = { assetId: 'bmp', x: 0, y: 0, width: 10, height: 10, transform: [101, 0, 0, 1] };
    }, invalid('bitmap fill transform')],
    ['a singular bitmap fill transform', (p) => {
      p.assets = [bitmap()];
      shape(p).bitmap = { assetId: 'bmp', x: 0, y: 0, width: 10, height: 10, transform: [1, 1, 1, 1] };
    }, invalid('singular bitmap fill transform')],
    ['a gradient together with a bitmap fill', (p) => {
      p.assets = [bitmap()];
      shape(p).bitmap = { assetId: 'bmp', x: 0, y: 0, width: 10, height: 10 };
      shape(p).gradient = { kind: 'linear', from: { x: 0, y: 0 }, to: { x: 1, y: 0 }, stops: [{ offset: 0, color: '#000000' }, { offset: 1, color: '#ffffff' }] };
    }, invalid('gradient')],
  ];
  it.each(cases)('%s', (_name, mutate, error) => expectOutcome(mutate, error));
});

describe('checkProject with a memo of frozen keys', () => {
  /** A frozen valid document, checked once with the memo, and a second document sharing its keys and library. */
  function primed() {
    const base = freezeSnapshot(symbolsProject());
    const memo = createValidationMemo();
    checkProject(base, memo);
    const next = (): Project => ({ ...base, layers: base.layers.map((layer) => ({ ...layer, keys: [...layer.keys] })) });
    return { base, memo, next };
  }

  const broken: [name: string, change: (project: Project) => void, error: string][] = [
    ['a new key with a shape of the wrong kind', (p) => void p.layers[0].keys.push({ frame: p.duration - 1, shapes: [rectangle('x', { kind: 'star' as Shape['kind'] })] }), invalid('shape kind')],
    ['a new key out of order', (p) => void p.layers[0].keys.push({ frame: 0, shapes: [] }), invalid('keyframe ordering')],
    ['a new key naming a missing symbol', (p) => void p.layers[0].keys.push({ frame: p.duration - 1, shapes: [rectangle('i', { kind: 'symbol', symbolId: 'nothing' })] }), invalid('symbol reference')],
    ['a new key with a bitmap fill of a missing asset', (p) => void p.layers[0].keys.push({ frame: p.duration - 1, shapes: [rectangle('b', { bitmap: { assetId: 'none', x: 0, y: 0, width: 1, height: 1 } })] }), invalid('bitmap fill reference')],
  ];
  it.each(broken)('refuses %s with the sentence of a full check', (_name, change, error) => {
    const { memo, next } = primed();
    const withMemo = next();
    change(withMemo);
    const plain = cloneJson(withMemo);
    expect(() => checkProject(plain)).toThrow(error);
    expect(() => checkProject(withMemo, memo)).toThrow(error);
  });

  it('refuses a frozen document at every check, and answers a frozen one that passed as itself', () => {
    const broken = symbolsProject();
    broken.layers[0].keys.push({ frame: 0, shapes: [] });
    const frozen = freezeSnapshot(broken);
    for (const memo of [undefined, createValidationMemo(), undefined]) expect(() => checkProject(frozen, memo)).toThrow(invalid('keyframe ordering'));
    const good = freezeSnapshot(symbolsProject());
    for (const memo of [undefined, createValidationMemo(), undefined]) expect(checkProject(good, memo)).toBe(good);
  });

  it('checks the remembered keys again once the library is replaced', () => {
    const { base, memo, next } = primed();
    const instance = base.layers[0].keys[0].shapes.find((shape) => shape.kind === 'symbol');
    expect(instance).toBeDefined();
    const without = next();
    without.symbols = freezeSnapshot(cloneJson(base.symbols ?? []).filter((symbol) => symbol.id !== instance?.symbolId));
    expect(() => checkProject(without, memo)).toThrow(invalid('symbol reference'));
  });
});

describe('checkProject against a valid document the value was derived from', () => {
  /** A valid document with a symbol instance at frame 0 and a rectangle at frame 5, and a copy sharing its keys. */
  function derived() {
    const base = symbolsProject();
    base.layers[0].keys.push({ frame: 5, shapes: [rectangle('r')] });
    checkProject(base);
    const next: Project = { ...base, layers: base.layers.map((layer) => ({ ...layer, keys: [...layer.keys] })) };
    return { base, next };
  }

  const cases: [name: string, change: (project: Project) => void, error: string | null][] = [
    ['a new key of plain artwork', (p) => void p.layers[0].keys.push({ frame: 9, shapes: [rectangle('n')] }), null],
    ['a new key with a shape of the wrong kind', (p) => void p.layers[0].keys.push({ frame: 9, shapes: [rectangle('x', { kind: 'star' as Shape['kind'] })] }), invalid('shape kind')],
    ['a new key before a kept one', (p) => void p.layers[0].keys.splice(1, 0, { frame: 7, shapes: [] }), invalid('keyframe ordering')],
    ['the layer switched to merge drawing with its symbol instance kept', (p) => void (p.layers[0] = { ...p.layers[0], drawingMode: 'merge' }), invalid('symbol reference')],
    ['a library without the symbol a kept key shows', (p) => void (p.symbols = p.symbols?.filter((symbol) => symbol.id !== 'graphic')), invalid('symbol reference')],
    ['a timeline that ends before a kept key', (p) => void (p.duration = 5), invalid('keyframe ordering')],
    [
      'a kept key in a new layer of merge drawing',
      (p) => void p.layers.push({ id: 'merged', name: 'Merged', visible: true, locked: false, drawingMode: 'merge', keys: [p.layers[0].keys[0]] }),
      invalid('symbol reference'),
    ],
  ];
  it.each(cases)('answers for %s what the whole check answers', (_name, change, error) => {
    const { base, next } = derived();
    change(next);
    const whole = () => checkProject(cloneJson(next));
    const byDifference = () => checkProject(next, createValidationMemo(), base);
    if (error === null) {
      expect(whole).not.toThrow();
      expect(byDifference()).toBe(next);
    } else {
      expect(whole).toThrow(error);
      expect(byDifference).toThrow(error);
    }
  });
});
