// Vector stills: a frame's layers of drawable shapes written as SVG or EPS.
// Each writer carries only what its format can show exactly and refuses the
// rest with a sentence that names the format to choose instead.
import { hypot } from '../base/deterministicMath';
import type { Asset, Gradient, LayerMask, Shape } from '../document/records';
import { paintsFill } from '../geometry/shapeKinds/shapeKindTable';
import { shapeMatrix } from '../geometry/shapeMatrix';
import { maskChains } from '../stage/layerMasks';
import { fontFamilyForRendering, toRenderShape, wrapTextLines, type PathCommand } from '../stage/renderShape';

/** One visible layer of a frame: its drawable shapes in painting order. */
export interface VectorLayer {
  id: string;
  /** The layer's name, as refusals show it. */
  name: string;
  items: Shape[];
}

export interface VectorFrame {
  width: number;
  height: number;
  background: string;
  transparent: boolean;
  /** The visible layers, bottom first. */
  layers: VectorLayer[];
  masks: readonly LayerMask[];
  assets: readonly Asset[];
  /** Some symbol instance carries a grouped blur, tint or blend. */
  groupedEffects: boolean;
}

const SVG_EFFECTS = 'SVG export does not support blur, tint, or blend effects. Choose a raster format.';
const EPS_OPAQUE = 'EPS supports solid, opaque vector paths. Choose SVG or a raster format for other artwork.';

/** The fill is painted: text fills its glyphs, every other kind its outline when that is an area. */
const hasFill = (shape: Shape) => paintsFill(shape) || (shape.kind === 'text' && shape.fillEnabled !== false);

const hasItemEffects = (shape: Shape) =>
  (shape.blurRadius ?? 0) > 0 || shape.blendMode !== undefined || (shape.tint !== undefined && shape.tint.amount !== 0) || shape.groupBlur !== undefined;

function escapeAttribute(text: string): string {
  return text.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;').replace(/"/g, '&quot;').replace(/'/g, '&apos;');
}

const number = (value: number) => String(Object.is(value, -0) ? 0 : value);
const matrixText = (m: readonly number[]) => `matrix(${m.map(number).join(' ')})`;
const pathData = (commands: readonly PathCommand[]) => commands.map((command) => [command[0], ...command.slice(1).map((value) => number(value as number))].join(' ')).join(' ');

/** Measures text lines for the SVG writer (a 2D context of the page). */
export interface TextMeasure {
  font: string;
  direction: CanvasDirection;
  textBaseline: CanvasTextBaseline;
  measureText(text: string): TextMetrics;
}

class SvgWriter {
  private readonly defs: string[] = [];
  private paints = 0;
  private maskCount = 0;

  constructor(
    private readonly frame: VectorFrame,
    private readonly measure: TextMeasure,
  ) {}

  private paint(shape: Shape): string {
    if (!hasFill(shape)) return 'none';
    if (shape.bitmap) {
      const asset = this.frame.assets.find((candidate) => candidate.id === shape.bitmap!.assetId);
      const url = asset?.bitmap?.dataUrl;
      if (!url) throw new Error('SVG bitmap fill is missing its source image.');
      if (shape.bitmap.repeat === false) throw new Error('SVG export does not support non-repeating bitmap fills. Choose a raster format.');
      const { width, height, x, y, transform } = shape.bitmap;
      const [a, b, c, d] = transform ?? [1, 0, 0, 1];
      const id = `paint-${++this.paints}`;
      this.defs.push(
        `<pattern id="${id}" patternUnits="userSpaceOnUse" width="${number(width)}" height="${number(height)}" patternTransform="${matrixText([a, b, c, d, x, y])}">` +
          `<image width="${number(width)}" height="${number(height)}" preserveAspectRatio="none" href="${escapeAttribute(url)}"/></pattern>`,
      );
      return `url(#${id})`;
    }
    if (shape.gradient) return `url(#${this.gradient(shape.gradient)})`;
    return escapeAttribute(shape.fill);
  }

  private gradient(gradient: Gradient): string {
    const id = `paint-${++this.paints}`;
    const { from, to } = gradient;
    let transform = '';
    if (gradient.transform) {
      const [a, b, c, d] = gradient.transform;
      transform = ` gradientTransform="${matrixText([a, b, c, d, from.x - a * from.x - c * from.y, from.y - b * from.x - d * from.y])}"`;
    }
    const stops = gradient.stops
      .map((stop) => `<stop offset="${number(stop.offset)}" stop-color="${escapeAttribute(stop.color)}" stop-opacity="${number(stop.opacity ?? 1)}"/>`)
      .join('');
    const element = gradient.kind === 'linear' ? 'linearGradient' : 'radialGradient';
    const geometry =
      gradient.kind === 'linear'
        ? `x1="${number(from.x)}" y1="${number(from.y)}" x2="${number(to.x)}" y2="${number(to.y)}"`
        : `cx="${number(from.x)}" cy="${number(from.y)}" r="${number(Math.max(0.001, hypot(to.x - from.x, to.y - from.y)))}"`;
    this.defs.push(`<${element} id="${id}" gradientUnits="userSpaceOnUse" ${geometry}${transform}>${stops}</${element}>`);
    return id;
  }

  private paintAttributes(shape: Shape, fill: string): string {
    const opacity = number(shape.opacity ?? 1);
    const stroked = shape.kind !== 'brush' && shape.strokeWidth > 0;
    return (
      `fill="${fill}" fill-opacity="${opacity}" fill-rule="${shape.fillRule ?? 'nonzero'}" stroke="${stroked ? escapeAttribute(shape.stroke) : 'none'}" ` +
      `stroke-opacity="${opacity}" stroke-width="${number(shape.strokeWidth)}" stroke-linecap="${shape.strokeCap ?? 'round'}" ` +
      `stroke-linejoin="${shape.strokeJoin ?? 'round'}" stroke-miterlimit="4"`
    );
  }

  private text(shape: Shape): string {
    const text = shape.text!;
    if ((text.runs?.length ?? 0) > 0 || this.frame.assets.some((asset) => asset.font && text.font.toLowerCase().split(',').some((name) => name.trim() === asset.font!.family.toLowerCase()))) {
      throw new Error('SVG export does not support rich text or embedded fonts. Choose a raster format.');
    }
    const sx = text.scaleX ?? 1;
    const sy = text.scaleY ?? 1;
    if (sx === 0 || sy === 0) return '';
    const measure = this.measure;
    measure.font = `${text.italic ? 'italic ' : ''}${text.bold ? 'bold ' : ''}${text.size}px ${fontFamilyForRendering(text.font)}`;
    measure.direction = text.direction ?? 'ltr';
    measure.textBaseline = 'top';
    const lines = wrapTextLines(text.content, text.wrapWidth, (line) => measure.measureText(line).width);
    const width = shape.width / sx;
    const direction = text.direction ?? 'ltr';
    const anchor = text.align === 'center' ? 'middle' : (text.align === 'right') !== (direction === 'rtl') ? 'end' : 'start';
    const x = text.align === 'center' ? width / 2 : text.align === 'right' ? width : 0;
    const step = text.size * (text.lineHeight ?? 1.2);
    const spans = lines.map((line, index) => {
      const baseline = Math.abs(measure.measureText(line === '' ? 'M' : line).alphabeticBaseline ?? 0);
      return `<tspan x="${number(x)}" y="${number(baseline + index * step)}">${escapeAttribute(line)}</tspan>`;
    });
    return (
      `<text transform="${matrixText(shapeMatrix(shape))} scale(${number(sx)} ${number(sy)})" ${this.paintAttributes(shape, this.paint(shape))} paint-order="stroke fill" ` +
      `font-family="${escapeAttribute(text.font)}" font-size="${number(text.size)}" font-weight="${text.bold ? 'bold' : 'normal'}" font-style="${text.italic ? 'italic' : 'normal'}" ` +
      `text-anchor="${anchor}" direction="${direction}" letter-spacing="${number(text.letterSpacing ?? 0)}" word-spacing="${number(text.wordSpacing ?? 0)}" xml:space="preserve">${spans.join('')}</text>`
    );
  }

  private item(shape: Shape): string {
    if ((shape.opacity ?? 1) === 0) return '';
    if (hasItemEffects(shape)) throw new Error(SVG_EFFECTS);
    if (shape.brush?.opacityProfile !== undefined) throw new Error('SVG export does not support pressure opacity brushes. Choose a raster format.');
    if (shape.kind === 'text') return shape.text ? this.text(shape) : '';
    const render = toRenderShape(shape);
    return `<path transform="${matrixText(shapeMatrix(shape))}" d="${pathData(render.commands)}" ${this.paintAttributes(shape, this.paint(shape))}/>`;
  }

  private layer(layer: VectorLayer | undefined): string {
    return layer ? layer.items.map((shape) => this.item(shape)).join('') : '';
  }

  write(): string {
    const { width, height, layers, masks } = this.frame;
    if (this.frame.groupedEffects) throw new Error('SVG export does not support grouped blur, tint, or blend effects. Choose a raster format.');
    const byId = new Map(layers.map((layer) => [layer.id, layer]));
    const { chains, members } = maskChains(masks);
    const body: string[] = [];
    for (const layer of layers) {
      const chain = chains.get(layer.id);
      if (chain) {
        let result = '';
        for (const step of chain) {
          const id = `mask-${++this.maskCount}`;
          this.defs.push(`<mask id="${id}" x="0" y="0" width="${number(width)}" height="${number(height)}" maskUnits="userSpaceOnUse" style="mask-type:alpha">${this.layer(byId.get(step.source))}</mask>`);
          result = `<g mask="url(#${id})">${result}${step.members.map((member) => this.layer(byId.get(member))).join('')}</g>`;
        }
        body.push(result);
        continue;
      }
      if (members.has(layer.id)) continue;
      body.push(this.layer(layer));
    }
    const background = this.frame.transparent ? '' : `<rect width="100%" height="100%" fill="${escapeAttribute(this.frame.background)}"/>`;
    return [
      `<svg xmlns="http://www.w3.org/2000/svg" width="${number(width)}" height="${number(height)}" viewBox="0 0 ${number(width)} ${number(height)}" overflow="hidden">`,
      `<defs>${this.defs.join('')}</defs>`,
      `${background}${body.join('')}`,
      '</svg>',
      '',
    ].join('\n');
  }
}

export function writeSvg(frame: VectorFrame, measure: TextMeasure): string {
  return new SvgWriter(frame, measure).write();
}

/** A number in its shortest decimal form, exponent letter in upper case. */
const psNumber = (value: number) => String(Object.is(value, -0) ? 0 : value).replace('e', 'E');

/** The refusal of artwork EPS cannot carry: where it is and what it is, then the format's rule. */
function epsRefusal(where: string, what: string): Error {
  return new Error(`${where} ${what}, which EPS cannot write. ${EPS_OPAQUE}`);
}

/** A solid #rrggbb colour as a PostScript colour, or null for any other colour. */
function psColour(colour: string): string | null {
  const match = /^#([0-9a-f]{2})([0-9a-f]{2})([0-9a-f]{2})$/i.exec(colour);
  if (!match) return null;
  return `${match.slice(1).map((hex) => psNumber(parseInt(hex, 16) / 255)).join(' ')} setrgbcolor`;
}

const CAPS = { butt: 0, round: 1, square: 2 } as const;
const JOINS = { miter: 0, round: 1, bevel: 2 } as const;

/** What in a shape EPS cannot write, as the refusal names it, or null when EPS can carry the shape as it is. */
function epsObstacle(shape: Shape, opacity: number): string | null {
  if (shape.kind === 'text') return 'a text';
  if (shape.gradient) return 'a gradient fill';
  if (shape.bitmap) return 'a bitmap fill';
  if (shape.brush?.opacityProfile !== undefined) return 'a pressure-sensitive brush stroke';
  if (opacity !== 1) return 'a shape that is not fully opaque';
  if ((shape.blurRadius ?? 0) > 0 || shape.groupBlur !== undefined) return 'a blurred shape';
  if (shape.tint !== undefined && shape.tint.amount !== 0) return 'a tinted shape';
  if (shape.blendMode !== undefined) return 'a shape with a blend mode';
  return null;
}

function epsItem(shape: Shape, out: string[], layer: VectorLayer): void {
  if (shape.kind === 'symbol') throw new Error('EPS does not support masks or grouped effects. Choose SVG or a raster format.');
  const opacity = shape.opacity ?? 1;
  if (opacity === 0) return;
  const where = `Layer "${layer.name}" holds`;
  const obstacle = epsObstacle(shape, opacity);
  if (obstacle !== null) throw epsRefusal(where, obstacle);
  const render = toRenderShape(shape);
  if (render.pressurePaint) throw epsRefusal(where, 'a pressure-sensitive brush stroke');
  out.push('gsave', `[${shapeMatrix(shape).map(psNumber).join(' ')}] concat`, 'newpath');
  for (const command of render.commands) {
    const values = command.slice(1).map((value) => psNumber(value as number)).join(' ');
    if (command[0] === 'M') out.push(`${values} moveto`);
    else if (command[0] === 'L') out.push(`${values} lineto`);
    else if (command[0] === 'C') out.push(`${values} curveto`);
    else out.push('closepath');
  }
  if (hasFill(shape)) {
    const fill = psColour(shape.fill);
    if (fill === null) throw epsRefusal(where, 'a fill colour that is not solid');
    out.push('gsave', fill, shape.fillRule === 'evenodd' ? 'eofill' : 'fill', 'grestore');
  }
  if (shape.kind !== 'brush' && shape.strokeWidth > 0) {
    const stroke = psColour(shape.stroke);
    if (stroke === null) throw epsRefusal(where, 'a stroke colour that is not solid');
    out.push(
      stroke,
      `${psNumber(shape.strokeWidth)} setlinewidth`,
      `${CAPS[shape.strokeCap ?? 'round']} setlinecap`,
      `${JOINS[shape.strokeJoin ?? 'round']} setlinejoin`,
      '4 setmiterlimit',
      'stroke',
    );
  }
  out.push('grestore');
}

export function writeEps(frame: VectorFrame): string {
  const { width: W, height: H } = frame;
  if (frame.masks.length > 0) throw new Error('EPS does not support layer masks. Choose SVG or a raster format.');
  if (frame.groupedEffects) throw new Error('EPS does not support masks or grouped effects. Choose SVG or a raster format.');
  const out = [
    '%!PS-Adobe-3.0 EPSF-3.0',
    `%%BoundingBox: 0 0 ${Math.ceil(W)} ${Math.ceil(H)}`,
    '%%LanguageLevel: 2',
    '%%EndComments',
    'gsave',
    `0 ${psNumber(H)} translate`,
    '1 -1 scale',
    `0 0 ${psNumber(W)} ${psNumber(H)} rectclip`,
  ];
  if (!frame.transparent) {
    const background = psColour(frame.background);
    if (background === null) throw epsRefusal('The document has', 'a background colour that is not solid');
    out.push(background, `0 0 ${psNumber(W)} ${psNumber(H)} rectfill`);
  }
  for (const layer of frame.layers) for (const shape of layer.items) epsItem(shape, out, layer);
  out.push('grestore', '%%EOF');
  return `${out.join('\n')}\n`;
}

