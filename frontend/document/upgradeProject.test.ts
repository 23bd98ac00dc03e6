import { describe, expect, it } from 'vitest';
import { minimalProject, symbolsProject } from './fixtures/fixtures';
import { upgradeProject } from './upgradeProject';
import type { Project } from './records';

type Doc = Record<string, unknown>;

function at(schema: number, mutate: (document: Doc) => void = () => {}, base: () => Project = minimalProject): Doc {
  const document = base() as unknown as Doc;
  document.schemaVersion = schema;
  mutate(document);
  return document;
}

const span = (extra: Record<string, unknown> = {}) => ({ id: 's', start: 0, end: 5, baseline: '[]', ease: 'linear', ...extra });
const withSpan = (extra: Record<string, unknown>) => (document: Doc) => {
  (document.layers as Doc[])[0].motionSpans = [span(extra)];
};
const tangentPath = (extra: Record<string, unknown>) => ({ startX: 0, startY: 0, endX: 0, endY: 0, tangent: true, ...extra });

describe('schema upgrade refusals', () => {
  const cases: [string, Doc, string][] = [
    ['schema 58 with a symbol base layer', at(58, (d) => void ((d.symbols as Doc[])[0].baseLayer = { name: 'A', visible: true, locked: false }), symbolsProject), 'Symbol base layer metadata requires schema 59.'],
    ['schema 57 with layer masks', at(57, (d) => void (d.layerMasks = [])), 'Saved layer masks require schema 58.'],
    ['schema 56 with a restricted arc anywhere', at(56, (d) => void ((d.layers as Doc[])[0].keys as Doc[]).push({ frame: 5, shapes: [], deep: { restrictedArc: 1 } })), 'Restricted original arc timing requires schema 57.'],
    ['schema 55 with group paths', at(55, (d) => void ((d.layers as Doc[])[0].liveMotionSpans = [{ groupPaths: [] }])), 'Independent group paths require schema 56.'],
    ['schema 54 with symbol frame scripts', at(54, (d) => void (((d.symbols as Doc[])[0].timeline as Doc).frameScripts = []), symbolsProject), 'Symbol frame scripts require schema 55.'],
    ['schema 53 with live motion on a layer', at(53, (d) => void ((d.layers as Doc[])[1].liveMotionSpans = [])), 'Live motion requires schema 54.'],
    ['schema 53 with live motion on a symbol timeline layer', at(53, (d) => void ((((d.symbols as Doc[])[0].timeline as Doc).layers as Doc[])[0].liveMotionSpans = []), symbolsProject), 'Live motion requires schema 54.'],
    ['schema 52 with paint easing', at(52, withSpan({ paintEase: 'in' })), 'Independent paint easing requires schema 53.'],
    ['schema 51 with opacity easing', at(51, withSpan({ opacityEase: 'in' })), 'Independent opacity easing requires schema 52.'],
    ['schema 50 with distance-timed curved heading', at(50, withSpan({ path: tangentPath({ curvedWaypoints: true, distance: true, waypoints: [{ x: 1, y: 1 }], headingOffset: 5 }) })), 'Distance-timed curved heading correction requires schema 51.'],
    ['schema 49 with curved heading', at(49, withSpan({ path: tangentPath({ curvedWaypoints: true, waypoints: [{ x: 1, y: 1 }], headingOffsetEnd: 5 }) })), 'Curved waypoint heading correction requires schema 50.'],
    ['schema 48 with waypoint heading', at(48, withSpan({ path: tangentPath({ waypoints: [{ x: 1, y: 1 }], headingOffset: 5 }) })), 'Waypoint heading correction requires schema 49.'],
    ['schema 47 with distance heading', at(47, withSpan({ path: tangentPath({ distance: true, headingOffset: 5 }) })), 'Distance-timed heading correction requires schema 48.'],
    ['schema 45 with source alignment', at(45, withSpan({ correspondence: { source: {} } })), 'Source contour alignment requires schema 46.'],
    ['schema 44 with an end heading', at(44, withSpan({ path: tangentPath({ headingOffset: 1, headingOffsetEnd: 5 }) })), 'Linear tangent heading correction requires schema 45.'],
    ['schema 43 with a heading', at(43, withSpan({ path: tangentPath({ headingOffset: 1 }) })), 'Tangent heading correction requires schema 44.'],
    ['schema 46 with opacity bindings', at(46, (d) => void (d.opacityBindings = [])), 'Root opacity bindings require schema 47.'],
    ['schema 42 with audio fades', at(42, (d) => void (d.audioClips = [{ fadeInSamples: 1 }])), 'Audio fades require schema 43.'],
    ['schema 41 with sound clips', at(41, (d) => void (d.audioClips = [])), 'Audio references require schema 42.'],
    ['schema 41 with an audio asset', at(41, (d) => void (d.assets = [{ id: 'a', path: 'assets/audio/a.wav', audio: {} }])), 'Audio references require schema 42.'],
    ['schema 40 with frame scripts', at(40, (d) => void (d.frameScripts = [])), 'Frame scripts require schema 41.'],
    ['schema 39 with a contour correspondence key "nodes"', at(39, withSpan({ correspondence: { nodes: true } })), 'Invalid schema 39 contour correspondence.'],
    ['schema 62', at(62), 'Invalid project: unsupported schema version'],
    ['schema 58.5', at(58.5), 'Invalid project: unsupported schema version'],
    ['schema 36 with a schema 37 option', at(36, withSpan({ options: { gradientStops: true } })), 'Invalid project: motion span options'],
    ['schema 35 with a schema 36 option', at(35, withSpan({ options: { contourAreas: true } })), 'Invalid project: motion span options'],
    ['schema 37 with a gradient stop recipe object', at(37, withSpan({ options: { gradientStops: 'ordered' } })), 'Invalid project: motion span options'],
    ['schema 33 with a cubic easing', at(33, withSpan({ ease: { kind: 'cubic', x1: 0, y1: 0, x2: 1, y2: 1 } })), 'Invalid project: legacy motion easing'],
  ];
  it.each(cases)('%s', (_name, document, message) => {
    expect(() => upgradeProject(document)).toThrow(message);
  });
});

describe('schema upgrade lifts', () => {
  it('a schema 58 document with a base layer declared as 59 is accepted', () => {
    const document = at(59, (d) => void ((d.symbols as Doc[])[0].baseLayer = { name: 'A', visible: true, locked: false }), symbolsProject);
    expect(upgradeProject(document).schemaVersion).toBe(59);
  });

  it.each([47, 48])('schema %i with opacity bindings is lifted', (schema) => {
    const document = at(schema, (d) => void (d.opacityBindings = [{ layerId: 'layer-1', shapeId: 'rect-1', start: 0, end: 1, keys: [{ frame: 0, opacity: 1 }] }]));
    expect(upgradeProject(document).opacityBindings).toHaveLength(1);
  });

  it('a schema 40 document without frame scripts is lifted to 59', () => {
    expect(upgradeProject(at(40)).schemaVersion).toBe(59);
  });

  it.each([58, 57, 56, 55, 54, 53, 52, 51, 50, 49, 48, 47, 46, 45, 44, 43, 42, 41, 40, 39, 38, 37, 36, 35, 34, 33, 32, 31, 30, 29, 28, 27, 18, 0])(
    'a plain schema %i document is lifted to a valid schema 59 copy',
    (schema) => {
      const upgraded = upgradeProject(at(schema));
      expect(upgraded.schemaVersion).toBe(59);
      expect(upgraded.layers).toEqual(minimalProject().layers);
    },
  );

  const polygon = (d: Doc) => {
    const shapes = ((d.layers as Doc[])[0].keys as Doc[])[0].shapes as Doc[];
    Object.assign(shapes[0], {
      kind: 'polygon',
      fillRule: 'evenodd',
      contours: [[{ x: 0, y: 0, out: { x: 1, y: 1 } }, { x: 1, y: 0, in: { x: 1, y: 1 } }, { x: 1, y: 1 }]],
    });
  };
  const handles = (project: Project) => JSON.stringify(project.layers[0].keys[0].shapes[0].contours).includes('"out"');

  it('a schema 10 document loses contour handles; a schema 20 document keeps them', () => {
    expect(handles(upgradeProject(at(10, polygon)))).toBe(false);
    expect(handles(upgradeProject(at(20, polygon)))).toBe(true);
  });

  it('schemas 0 to 27 get an asset list, lose motion spans and multi-frame pivots', () => {
    const document = at(12, (d) => {
      delete d.assets;
      d.multiFramePivot = { x: 1, y: 1 };
      withSpan({})(d);
    });
    const upgraded = upgradeProject(document);
    expect(upgraded.assets).toEqual([]);
    expect(upgraded.multiFramePivot).toBeUndefined();
    expect(upgraded.layers[0].motionSpans).toBeUndefined();
  });

  it('schema 38 drops contour correspondence; schema 34 drops autoRefresh; schema 32 drops rotation', () => {
    expect(upgradeProject(at(38, withSpan({ correspondence: { start: 0 } }))).layers[0].motionSpans?.[0].correspondence).toBeUndefined();
    expect(upgradeProject(at(34, withSpan({ autoRefresh: true }))).layers[0].motionSpans?.[0].autoRefresh).toBeUndefined();
    const lifted = upgradeProject(at(32, withSpan({ autoRefresh: true, rotation: { direction: 'shortest', turns: 0 }, path: { startX: 0, startY: 0, endX: 0, endY: 0 } })));
    expect(lifted.layers[0].motionSpans?.[0]).toEqual(span({ path: { startX: 0, startY: 0, endX: 0, endY: 0 } }));
    expect(upgradeProject(at(30, withSpan({ options: { affine: true } }))).layers[0].motionSpans?.[0].options).toBeUndefined();
    expect(upgradeProject(at(28, withSpan({}))).layers[0].motionSpans).toBeUndefined();
  });

  it('upgrading a schema 59 document answers an equal copy without undefined fields', () => {
    const document = minimalProject() as unknown as Doc;
    document.frameLabels = undefined;
    const upgraded = upgradeProject(document);
    expect(upgraded).not.toBe(document);
    expect(upgraded).toEqual(JSON.parse(JSON.stringify(document)));
  });

  it('never changes its input', () => {
    const document = at(10, polygon);
    const before = JSON.stringify(document);
    upgradeProject(document);
    expect(JSON.stringify(document)).toBe(before);
  });
});
