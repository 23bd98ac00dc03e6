import { describe, expect, it } from 'vitest';
import type { Shape } from '../document/records';
import { svgArtwork, SVG_NAMESPACE, type SvgNode } from './svgArtwork';

type Child = SvgNode | string;

/** An SVG element; a string child is shorthand for an element of that name. */
function el(localName: string, attributes: Record<string, string> = {}, ...children: Child[]): SvgNode {
  return {
    namespaceURI: SVG_NAMESPACE,
    localName,
    attributeNames: Object.keys(attributes),
    attribute: (name) => (Object.hasOwn(attributes, name) ? attributes[name] : null),
    children: children.map((child) => (typeof child === 'string' ? el(child) : child)),
  };
}

const svg = (...children: Child[]) => el('svg', { width: '100', height: '100' }, ...children);
const shapesOf = (root: SvgNode) => svgArtwork(root).shapes;
const only = (root: SvgNode): Shape => {
  const shapes = shapesOf(root);
  expect(shapes).toHaveLength(1);
  return shapes[0];
};
const anchors = (shape: Shape) => (shape.nodes ?? []).map((node) => [node.x, node.y]);
const rounded = (value: number) => Math.round(value * 1e6) / 1e6 + 0;

const SODIPODI = 'http://sodipodi.sourceforge.net/DTD/sodipodi-0.dtd';
const INKSCAPE = 'http://www.inkscape.org/namespaces/inkscape';
const RDF = 'http://www.w3.org/1999/02/22-rdf-syntax-ns#';
const CC = 'http://creativecommons.org/ns#';
const DC = 'http://purl.org/dc/elements/1.1/';

/** An element of another namespace. */
const foreign = (namespaceURI: string, localName: string, attributes: Record<string, string> = {}, ...children: SvgNode[]): SvgNode => ({
  ...el(localName, attributes, ...children),
  namespaceURI,
});

/** The shapes without their new ids, groups numbered in order of appearance. */
function drawn(root: SvgNode): unknown[] {
  const groups = new Map<string, number>();
  return shapesOf(root).map(({ id: _id, groups: shapeGroups, ...shape }) => ({
    ...shape,
    groups: (shapeGroups ?? []).map((group) => groups.get(group) ?? groups.set(group, groups.size).get(group)),
  }));
}

describe('content that draws nothing', () => {
  const clean = () => svg(el('g', {}, el('path', { d: 'M 1 1 L 9 1 L 9 9 Z', fill: '#3465a4', stroke: '#204a87', 'stroke-width': '2' })), el('rect', { x: '2', y: '2', width: '3', height: '4' }));
  /** The clean drawing with the path's style attribute, extra attributes and extra children. */
  const dressed = (path: Record<string, string>, extra: { before?: SvgNode[]; rootAttributes?: Record<string, string>; groupAttributes?: Record<string, string> } = {}) =>
    el(
      'svg',
      { width: '100', height: '100', ...extra.rootAttributes },
      ...(extra.before ?? []),
      el('g', { ...extra.groupAttributes }, el('path', { d: 'M 1 1 L 9 1 L 9 9 Z', fill: '#3465a4', stroke: '#204a87', 'stroke-width': '2', ...path })),
      el('rect', { x: '2', y: '2', width: '3', height: '4' }),
    );
  it.each<[string, SvgNode]>([
    [
      'editor settings and licence metadata',
      dressed({ 'inkscape:connector-curvature': '0', 'sodipodi:nodetypes': 'ccc' }, {
        rootAttributes: { 'inkscape:version': '1.2.2', 'sodipodi:docname': 'icon.svg' },
        groupAttributes: { 'inkscape:label': 'Layer 1', 'inkscape:groupmode': 'layer' },
        before: [
          foreign(SODIPODI, 'namedview', { pagecolor: '#ffffff', 'inkscape:zoom': '8' }, foreign(INKSCAPE, 'grid', { type: 'xygrid' })),
          el('metadata', {}, foreign(RDF, 'RDF', {}, foreign(CC, 'Work', {}, foreign(DC, 'format')))),
          foreign(RDF, 'RDF', {}, foreign(CC, 'License', {}, foreign(CC, 'permits'))),
        ],
      }),
    ],
    ['effects at "none" and display "inline" in the style attribute', dressed({ style: 'marker:none;marker-start:none;clip-path:none;mask:none;filter:none;stroke-dasharray:none;display:inline' })],
    ['a miter limit written as 4.0000000', dressed({ style: 'stroke-miterlimit:4.0000000', 'stroke-miterlimit': '4.0' })],
    ['text properties on a path', dressed({ style: "font-size:12px;font-family:'DejaVu Sans';font-weight:bold;font-style:normal;line-height:1.25;letter-spacing:0px;word-spacing:0px;text-anchor:start;-inkscape-font-specification:'DejaVu Sans Bold'" })],
    [
      'neutral values a drawing program writes in the style attribute',
      dressed(
        {
          style:
            'overflow:visible;enable-background:accumulate;mix-blend-mode:normal;isolation:auto;-inkscape-stroke:none;paint-order:normal;' +
            'color-interpolation:sRGB;color-interpolation-filters:linearRGB;color-rendering:auto;image-rendering:optimizeSpeed;shape-rendering:geometricPrecision;' +
            'vector-effect:none;clip-rule:nonzero;marker-start:none;marker-mid:none;marker-end:none;visibility:visible;opacity:1;' +
            'solid-color:#000000;solid-opacity:1;stop-color:#000000;stop-opacity:1;flood-color:#000;flood-opacity:1;lighting-color:#fff;' +
            'stroke-dasharray:none;stroke-dashoffset:0;clip:auto;pointer-events:visiblePainted;text-rendering:auto;text-decoration:none',
        },
        { rootAttributes: { style: 'overflow:hidden;enable-background:new 0 0 100 100' }, groupAttributes: { style: 'overflow:hidden;isolation:auto' } },
      ),
    ],
    [
      'the same neutral values as presentation attributes',
      dressed(
        { overflow: 'visible', 'enable-background': 'accumulate', 'paint-order': 'normal', 'color-interpolation': 'auto', 'shape-rendering': 'auto', 'clip-rule': 'evenodd', 'stroke-dashoffset': '1.5' },
        { rootAttributes: { overflow: 'visible', 'enable-background': 'new' }, groupAttributes: { overflow: 'hidden' } },
      ),
    ],
    ...['fill', 'fill stroke markers', 'markers fill stroke', 'fill markers', 'markers'].map((order): [string, SvgNode] => [`the paint order "${order}"`, dressed({ style: `paint-order:${order}` })]),
  ])('imports %s as the same shapes as the clean file', (_case, root) => {
    expect(drawn(root)).toEqual(drawn(clean()));
  });

  it('refuses a drawn element whose foreign child holds SVG artwork', () => {
    const root = svg(el('path', { d: 'M0 0 L5 5', stroke: 'black' }, foreign(INKSCAPE, 'path-effect', {}, el('rect', { width: '1', height: '1' }))));
    expect(() => svgArtwork(root)).toThrow('Unsupported child element in SVG artwork.');
  });
});

describe('SVG artwork as editable shapes', () => {
  it('places a path by the top-left of its points, its nodes relative to that corner', () => {
    const shape = only(svg(el('path', { d: 'M 10 20 L 30 20 L 30 50 Z', fill: '#2E3436' })));
    expect(shape).toMatchObject({ kind: 'bezier', closed: true, x: 10, y: 20, width: 20, height: 30, fill: '#2e3436', strokeWidth: 0, drawingMode: 'object', opacity: 1 });
    expect(shape.nodes).toEqual([{ x: 0, y: 0 }, { x: 20, y: 0 }, { x: 20, y: 30 }]);
    expect(shape.transform).toBeUndefined();
  });

  it('maps the viewBox onto the viewport and accumulates group transforms', () => {
    const root = el('svg', { width: '32px', height: '32px', viewBox: '0 0 16 16' }, el('g', { transform: 'translate(4, 2)' }, el('rect', { x: '1', y: '1', width: '2', height: '3' })));
    const shape = only(root);
    expect(shape.transform).toEqual([2, 0, 0, 2]);
    expect([shape.x, shape.y]).toEqual([10, 6]);
  });

  it.each([
    ['centred by the default "xMidYMid meet"', {}, [2, 0, 0, 2, 50, 0]],
    ['at the start with "xMinYMin meet"', { preserveAspectRatio: 'xMinYMin meet' }, [2, 0, 0, 2, 0, 0]],
    ['stretched with "none"', { preserveAspectRatio: 'none' }, [4, 0, 0, 2, 0, 0]],
  ])('fits a viewBox of another aspect %s', (_case, aspect, [a, , , d, e, f]) => {
    const shape = only(el('svg', { width: '200', height: '100', viewBox: '0 0 50 50', ...aspect }, el('rect', { width: '50', height: '50' })));
    expect([shape.transform?.[0] ?? 1, shape.transform?.[3] ?? 1, shape.x, shape.y]).toEqual([a, d, e, f]);
  });

  it.each([
    ['1in', 96],
    ['2.54cm', 96],
    ['72pt', 96],
    ['6pc', 96],
    ['25.4mm', 96],
    ['101.6q', 96],
  ])('reads a width of %s as %d pixels', (width, pixels) => {
    expect(svgArtwork(el('svg', { width, height: '10' }, el('rect', { width: '1', height: '1' }))).width).toBeCloseTo(pixels, 9);
  });

  it('gives a viewport without sizes the viewBox size, or 300 × 150', () => {
    expect(svgArtwork(el('svg', { viewBox: '0 0 40 30' }, el('rect', { width: '1', height: '1' })))).toMatchObject({ width: 40, height: 30 });
    expect(svgArtwork(el('svg', { width: '100%', height: '100%', viewBox: '0 0 40 30' }, el('rect', { width: '1', height: '1' })))).toMatchObject({ width: 40, height: 30 });
    expect(svgArtwork(el('svg', {}, el('rect', { width: '1', height: '1' })))).toMatchObject({ width: 300, height: 150 });
  });

  it('rounds a rect with rx 5 and no ry by 5 × 5 corners drawn with arcs', () => {
    const shape = only(svg(el('rect', { width: '20', height: '10', rx: '5' })));
    expect(anchors(shape).map(([x, y]) => [rounded(x), rounded(y)])).toEqual([[5, 0], [15, 0], [20, 5], [15, 10], [5, 10], [0, 5]]);
    const corners = (shape.nodes ?? []).filter((node) => node.in !== undefined);
    expect(corners.map((node) => [rounded(node.x), rounded(node.y)])).toEqual([[5, 0], [20, 5], [15, 10], [0, 5]]);
    expect(rounded((shape.nodes ?? [])[1].out!.x - 15)).toBe(rounded(5 * 0.5522847498));
  });

  it('draws a circle as two arcs of two cubic pieces each, closed onto its first point', () => {
    const shape = only(svg(el('circle', { cx: '10', cy: '10', r: '10' })));
    expect((shape.nodes ?? []).map((node) => [rounded(node.x), rounded(node.y)])).toEqual([[20, 10], [10, 20], [0, 10], [10, 0]]);
    expect((shape.nodes ?? []).every((node) => node.in && node.out)).toBe(true);
  });

  it('raises a quadratic segment to a cubic with controls at two thirds', () => {
    const shape = only(svg(el('path', { d: 'M0 0 Q 3 3 6 0', fill: 'none', stroke: 'red' })));
    expect(shape.nodes).toEqual([{ x: 0, y: 0, out: { x: 2, y: 2 } }, { x: 6, y: 0, in: { x: 4, y: 2 } }]);
    expect(shape).toMatchObject({ fillEnabled: false, closed: false, stroke: '#ff0000', strokeWidth: 1, strokeCap: 'butt', strokeJoin: 'miter' });
  });

  it('reflects the previous control point for S and T, and repeats commands implicitly', () => {
    const shape = only(svg(el('path', { d: 'M0,0 C0,1 2,1 2,0 S4,-1 4,0 l 1 0 1 0', fill: 'none', stroke: '#000' })));
    expect(shape.nodes?.[2]).toEqual({ x: 4, y: 1, in: { x: 4, y: 0 } });
    expect(shape.nodes?.[1].out).toEqual({ x: 2, y: 0 });
    expect(anchors(shape).map(([x]) => x)).toEqual([0, 2, 4, 5, 6]);
  });

  it('makes one shape of fill and stroke when their alphas match, else a filled and an unfilled one', () => {
    expect(only(svg(el('rect', { width: '4', height: '4', fill: 'blue', stroke: 'red', 'stroke-width': '2' })))).toMatchObject({ fill: '#0000ff', stroke: '#ff0000', strokeWidth: 2, closed: true });
    const split = shapesOf(svg(el('rect', { width: '4', height: '4', fill: 'blue', stroke: 'red', 'stroke-opacity': '0.5' })));
    expect(split.map((shape) => [shape.fillEnabled, shape.strokeWidth, shape.opacity])).toEqual([[undefined, 0, 1], [false, 1, 0.5]]);
  });

  it('takes presentation from groups, the style attribute and currentColor', () => {
    const root = svg(el('g', { fill: 'currentColor', color: 'rgb(255, 0, 0)', style: 'fill-opacity: 50%' }, el('g', {}, el('rect', { width: '1', height: '1', style: 'opacity: 0.5; stroke-width: 3' }))));
    const shape = only(root);
    expect(shape).toMatchObject({ fill: '#ff0000', opacity: 0.25 });
    expect(shape.groups).toHaveLength(2);
  });

  it('puts the artwork of one group into one group and skips hidden and descriptive content', () => {
    const root = svg(
      'title',
      el('defs', {}, el('linearGradient')),
      el('g', {}, el('rect', { width: '1', height: '1' }), el('rect', { width: '2', height: '2' }, 'desc')),
      el('rect', { width: '3', height: '3', display: 'none' }),
      el('rect', { width: '3', height: '3', visibility: 'hidden' }),
      el('rect', { width: '3', height: '3', opacity: '0' }),
    );
    const shapes = shapesOf(root);
    expect(shapes).toHaveLength(2);
    expect(shapes[0].groups).toEqual(shapes[1].groups);
  });

  it('makes several filled subpaths one polygon, and drops subpaths of fewer than two points', () => {
    const shape = only(svg(el('path', { d: 'M0 0 L10 0 L10 10 Z M2 2 L4 2 L4 4 Z m 0 0' })));
    expect(shape.kind).toBe('polygon');
    expect(shape.contours?.map((contour) => contour.length)).toEqual([3, 3]);
    const curved = only(svg(el('path', { d: 'M0 0 L10 0 Q10 10 0 10 Z M2 2 L4 2 L4 4 Z', 'fill-rule': 'evenodd' })));
    expect(curved).toMatchObject({ kind: 'polygon', fillRule: 'evenodd' });
  });

  it('strokes each subpath of a line, polyline and polygon as its own unfilled shape', () => {
    const shapes = shapesOf(svg(el('line', { x1: '0', y1: '0', x2: '5', y2: '5', stroke: 'black' }), el('polyline', { points: '0,0 5,0 5,5', fill: 'none', stroke: 'black' })));
    expect(shapes.map((shape) => [shape.nodes?.length, shape.closed])).toEqual([[2, false], [3, false]]);
  });

  it.each<[string, SvgNode, string]>([
    ['a root that is not svg', el('html'), 'Choose a valid SVG document.'],
    ['a viewBox of three numbers', el('svg', { viewBox: '0 0 10' }), 'Invalid SVG viewBox.'],
    ['a viewBox of zero width', el('svg', { viewBox: '0 0 0 10' }), 'Invalid SVG viewBox.'],
    ['a percentage width without a viewBox', el('svg', { width: '50%' }), 'Unsupported SVG length "50%". Use pixels or absolute units.'],
    ['a width in em', el('svg', { width: '2em' }), 'Unsupported SVG length "2em". Use pixels or absolute units.'],
    ['a zero height', el('svg', { width: '10', height: '0' }), 'SVG dimensions must be positive.'],
    ['a sliced viewBox', el('svg', { viewBox: '0 0 1 1', preserveAspectRatio: 'xMidYMid slice' }), 'SVG viewport cropping is not supported.'],
    ['foreign content holding SVG artwork', svg({ ...el('div', {}, el('rect', { width: '1', height: '1' })), namespaceURI: 'http://www.w3.org/1999/xhtml' }), 'Foreign SVG content is unsupported.'],
    ['a foreignObject', svg(el('foreignObject', { width: '10', height: '10' }, { ...el('p'), namespaceURI: 'http://www.w3.org/1999/xhtml' })), 'SVG element <foreignObject> is not supported for editable import.'],
    ['a marker in the style attribute', svg(el('path', { d: 'M0 0 L5 5', stroke: 'black', style: 'marker:url(#m)' })), 'Unsupported SVG effect: marker.'],
    ['a miter limit of 10 in the style attribute', svg(el('rect', { width: '1', height: '1', style: 'stroke-miterlimit:10' })), 'Only the default SVG miter limit is supported.'],
    ['an event handler', svg(el('rect', { onclick: 'alert(1)' })), 'SVG event handlers and resource references are unsupported.'],
    ['an image reference', svg(el('image', { 'xlink:href': 'http://example.invalid/a.png' })), 'SVG event handlers and resource references are unsupported.'],
    ['a use reference', svg(el('use', { href: '#a' })), 'SVG event handlers and resource references are unsupported.'],
    ['an xml:base', svg(el('g', { 'xml:base': 'http://example.invalid/' })), 'SVG event handlers and resource references are unsupported.'],
    ['a style property outside the list', svg(el('rect', { style: 'mix-blend-mode: multiply' })), 'Unsupported SVG style: mix-blend-mode.'],
    ['a paint order with the stroke first', svg(el('rect', { width: '1', height: '1', stroke: 'red', style: 'paint-order:stroke' })), 'Unsupported SVG effect: paint-order.'],
    ['a paint order naming the stroke before the fill', svg(el('rect', { width: '1', height: '1', stroke: 'red', 'paint-order': 'markers stroke fill' })), 'Unsupported SVG effect: paint-order.'],
    ['an overflow that is no keyword', svg(el('rect', { width: '1', height: '1', style: 'overflow:url(#a)' })), 'Unsupported SVG style: overflow.'],
    ['an isolated group', svg(el('g', { style: 'isolation:isolate' }, el('rect', { width: '1', height: '1' }))), 'Unsupported SVG style: isolation.'],
    ['compositing in linear RGB', svg(el('rect', { width: '1', height: '1', style: 'color-interpolation:linearRGB' })), 'Unsupported SVG style: color-interpolation.'],
    ['crisp edges', svg(el('rect', { width: '1', height: '1', style: 'shape-rendering:crispEdges' })), 'Unsupported SVG style: shape-rendering.'],
    ['a hairline stroke', svg(el('path', { d: 'M0 0 L5 5', stroke: 'black', style: '-inkscape-stroke:hairline' })), 'Unsupported SVG style: -inkscape-stroke.'],
    ['a clip rectangle', svg(el('rect', { width: '1', height: '1', style: 'clip:rect(0 1 1 0)' })), 'Unsupported SVG style: clip.'],
    ['non-scaling strokes in the style attribute', svg(el('path', { d: 'M0 0 L5 5', stroke: 'black', style: 'vector-effect:non-scaling-stroke' })), 'Unsupported SVG effect: vector-effect.'],
    ['an important declaration', svg(el('rect', { style: 'fill: red !important' })), 'Unsupported SVG style: fill: red !important.'],
    ['a clip path', svg(el('rect', { 'clip-path': 'url(#c)' })), 'Unsupported SVG effect: clip-path.'],
    ['a dash array', svg(el('rect', { 'stroke-dasharray': '2 2' })), 'Unsupported SVG effect: stroke-dasharray.'],
    ['a miter limit of 10', svg(el('rect', { 'stroke-miterlimit': '10' })), 'Only the default SVG miter limit is supported.'],
    ['an unknown transform', svg(el('rect', { transform: 'perspective(3)' })), 'Unsupported SVG transform.'],
    ['a rotate of two numbers', svg(el('rect', { transform: 'rotate(30 4)' })), 'Invalid SVG transform arguments.'],
    ['group opacity', svg(el('g', { opacity: '0.5' })), 'SVG group opacity is unsupported for editable import.'],
    ['a child of a drawn element', svg(el('rect', {}, 'rect')), 'Unsupported child element in SVG artwork.'],
    ['text', svg(el('text')), 'SVG element <text> is not supported for editable import.'],
    ['a path not starting with a move', svg(el('path', { d: 'L 1 1' })), 'An SVG path must begin with a move command.'],
    ['an unknown path command', svg(el('path', { d: 'M 1 1 X 2 2' })), 'Unsupported or malformed SVG path command.'],
    ['a missing path number', svg(el('path', { d: 'M 1 1 L 2' })), 'Invalid SVG path or numeric attribute.'],
    ['a doubled comma', svg(el('polygon', { points: '0,,0 1 1 2 2' })), 'Invalid SVG numeric separator.'],
    ['an odd point list', svg(el('polygon', { points: '0 0 1 1 2' })), 'Invalid SVG point list.'],
    ['a CSS variable', svg(el('rect', { fill: 'var(--ink)' })), 'Unsupported SVG paint: var(--ink).'],
    ['a gradient paint', svg(el('rect', { fill: 'url(#g)' })), 'Unsupported SVG paint: url(#g).'],
    ['a display-p3 colour', svg(el('rect', { fill: 'color(display-p3 1 0 0)' })), 'Unsupported SVG color space: color(display-p3 1 0 0).'],
    ['a negative stroke width', svg(el('rect', { 'stroke-width': '-1' })), 'Unsupported SVG fill or stroke settings.'],
    ['an unlisted line join', svg(el('rect', { 'stroke-linejoin': 'arcs' })), 'Unsupported SVG fill or stroke settings.'],
    ['curved compound paths under nonzero', svg(el('path', { d: 'M0 0 L10 0 Q10 10 0 10 Z M2 2 L4 2 L4 4 Z' })), 'Curved SVG compound paths require the even-odd fill rule.'],
    ['a two-anchor curved contour in a compound', svg(el('path', { d: 'M0 0 L10 0 L10 10 Z M2 2 Q 3 3 4 2 Z', 'fill-rule': 'evenodd' })), 'An SVG compound contour needs at least three anchors.'],
    ['nothing visible', svg(el('rect', { width: '5', height: '5', fill: 'none' })), 'SVG has no supported visible artwork.'],
    ['an element of 257 attributes', svg(el('rect', Object.fromEntries(Array.from({ length: 257 }, (_, i) => [`data-${i}`, '1'])))), 'SVG elements exceed the limit of 256 attributes.'],
    ['a root of 257 attributes', el('svg', Object.fromEntries(Array.from({ length: 257 }, (_, i) => [`data-${i}`, '1']))), 'SVG elements exceed the limit of 256 attributes.'],
    ['33 nested groups', svg(Array.from({ length: 33 }).reduce<SvgNode>((inner) => el('g', {}, inner), el('rect', { width: '1', height: '1' }))), 'SVG groups exceed the document nesting limit.'],
  ])('refuses %s', (_case, root, message) => {
    expect(() => svgArtwork(root)).toThrow(message);
  });

  it('reads an element of 256 attributes, only the ones it uses', () => {
    const extra = Object.fromEntries(Array.from({ length: 254 }, (_, i) => [`data-${i}`, 'x']));
    expect(only(svg(el('rect', { width: '4', height: '2', ...extra }))).nodes?.length).toBe(4);
  });

  // A hundred thousand points take a while to read on a busy machine.
  it('refuses artwork over 100,000 units', { timeout: 30_000 }, () => {
    const points = '0 0 1 1 '.repeat(50_000);
    expect(() => svgArtwork(svg(el('polyline', { points, fill: 'none', stroke: 'black' })))).toThrow('SVG artwork exceeds the symbol artwork budget.');
  });
});
