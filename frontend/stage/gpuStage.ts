// The GPU stage of Test Movie (WebGL through PixiJS): vector shapes as
// graphics, everything the GPU cannot draw natively rasterised by the Canvas
// 2D painter into tiles of at most 1,024 pixels.
import { Application, Container, FillGradient, Graphics, Matrix, Sprite, Texture } from 'pixi.js';
import { hypot } from '../base/deterministicMath';
import type { Gradient, Project, ShapeKind } from '../document/records';
import { kindRules, paintsFill, strokesOutline } from '../geometry/shapeKinds/shapeKindTable';
import { shapeMatrix } from '../geometry/shapeMatrix';
import { frameArtwork, type StageClocks, type StageRenderer } from './frameArtwork';
import { drawRenderShape, fontFamilyForRendering, loadBitmapImage, toRenderShape, wrapTextLines, type RenderShape } from './renderShape';

const TILE = 1024;

type FillStyle = { fill: FillGradient; matrix?: Matrix } | { color: string };
type StrokeStyle = { width: number; color: string; cap: 'butt' | 'round' | 'square'; join: 'round' | 'bevel' | 'miter'; miterLimit: number };

export interface GpuStage extends StageRenderer {
  /** Names WebGL and the renderer. */
  readonly label: string;
}

interface DeviceBox {
  left: number;
  top: number;
  right: number;
  bottom: number;
}

function alphaHex(opacity: number | undefined): string {
  return Math.round((opacity ?? 1) * 255).toString(16).padStart(2, '0');
}

function curvedContours(shape: RenderShape): boolean {
  return (shape.contours ?? []).some((contour) => contour.some((point) => point.in !== undefined || point.out !== undefined));
}

/** Vector artwork the GPU cannot draw natively: bitmap fills, brush opacity rasters, curved polygon contours. */
function needsRaster(shape: RenderShape): boolean {
  return shape.bitmap !== undefined || shape.pressurePaint !== undefined || (shape.kind === 'polygon' && curvedContours(shape));
}

/** Creates the GPU stage on the Test Movie canvas; fails when WebGL cannot start. */
export async function createGpuStage(canvas: HTMLCanvasElement, width: number, height: number): Promise<GpuStage> {
  const app = new Application();
  await app.init({ canvas, width, height, antialias: true, autoStart: false, preference: 'webgl', resolution: 1, autoDensity: false, backgroundAlpha: 1 });
  const measure = document.createElement('canvas').getContext('2d');
  if (!measure) throw new Error('The stage could not create a drawing surface.');
  let gradients: FillGradient[] = [];
  let textures: Texture[] = [];

  const releaseFrame = () => {
    for (const child of app.stage.removeChildren()) child.destroy({ children: true });
    for (const gradient of gradients) gradient.destroy();
    for (const texture of textures) texture.destroy(true);
    gradients = [];
    textures = [];
  };

  const gradientFill = (gradient: Gradient) => {
    const colorStops = gradient.stops.map((stop) => ({ offset: stop.offset, color: stop.color + alphaHex(stop.opacity) }));
    const { from, to } = gradient;
    const fill =
      gradient.kind === 'radial'
        ? new FillGradient({ type: 'radial', center: from, innerRadius: 0, outerCenter: from, outerRadius: Math.max(0.001, hypot(to.x - from.x, to.y - from.y)), colorStops, textureSpace: 'global' })
        : new FillGradient({ type: 'linear', start: from, end: to, colorStops, textureSpace: 'global' });
    gradients.push(fill);
    if (!gradient.transform) return { fill };
    const [a, b, c, d] = gradient.transform;
    return { fill, matrix: new Matrix(a, b, c, d, from.x - a * from.x - c * from.y, from.y - b * from.x - d * from.y) };
  };

  /** Draws a shape with the Canvas 2D painter into tiles over its device box. */
  const rasterise = (project: Project, shape: RenderShape, box: DeviceBox) => {
    const left = Math.max(0, Math.floor(box.left));
    const top = Math.max(0, Math.floor(box.top));
    const right = Math.min(project.width, Math.ceil(box.right));
    const bottom = Math.min(project.height, Math.ceil(box.bottom));
    const image = shape.bitmap ? loadBitmapImage(project.assets, shape.bitmap.assetId) : undefined;
    for (let y = top; y < bottom; y += TILE) {
      for (let x = left; x < right; x += TILE) {
        const tile = document.createElement('canvas');
        tile.width = Math.min(TILE, right - x);
        tile.height = Math.min(TILE, bottom - y);
        const context = tile.getContext('2d')!;
        context.translate(-x, -y);
        drawRenderShape(context, shape, wrapTextLines, image);
        const texture = Texture.from(tile);
        textures.push(texture);
        const sprite = new Sprite(texture);
        sprite.position.set(x, y);
        app.stage.addChild(sprite);
      }
    }
  };

  const deviceBox = (corners: [number, number][], m: readonly number[], widen: number): DeviceBox => {
    const xs = corners.map(([x, y]) => m[0] * x + m[2] * y + m[4]);
    const ys = corners.map(([x, y]) => m[1] * x + m[3] * y + m[5]);
    return { left: Math.min(...xs) - widen, top: Math.min(...ys) - widen, right: Math.max(...xs) + widen, bottom: Math.max(...ys) + widen };
  };

  const rasterBox = (shape: RenderShape): DeviceBox => {
    const m = shapeMatrix(shape);
    const sx = shape.text?.scaleX ?? 1;
    const sy = shape.text?.scaleY ?? 1;
    let left = 0;
    let top = 0;
    let right = shape.width;
    let bottom = shape.height;
    if (shape.contours && shape.contours.length > 0) {
      const points = shape.contours.flat().flatMap((point) => [point, point.in, point.out].filter((p): p is { x: number; y: number } => p !== undefined));
      left = Math.min(...points.map((p) => p.x));
      right = Math.max(...points.map((p) => p.x));
      top = Math.min(...points.map((p) => p.y));
      bottom = Math.max(...points.map((p) => p.y));
    } else if (shape.pressurePaint) {
      const points = shape.pressurePaint.flatMap((piece) => piece.commands.flatMap((command) => (command.length >= 3 ? [[command.at(-2) as number, command.at(-1) as number]] : [])));
      left = Math.min(...points.map((p) => p[0]));
      right = Math.max(...points.map((p) => p[0]));
      top = Math.min(...points.map((p) => p[1]));
      bottom = Math.max(...points.map((p) => p[1]));
    }
    const p = Math.max(Math.abs(m[0]), Math.abs(m[1]), Math.abs(m[2]), Math.abs(m[3])) * shape.strokeWidth * 4 * Math.max(1, sx, sy) + 2;
    return deviceBox([[left, top], [right, top], [left, bottom], [right, bottom]], m, p);
  };

  const plainTextBox = (shape: RenderShape): DeviceBox | undefined => {
    const text = shape.text!;
    const sx = text.scaleX ?? 1;
    const sy = text.scaleY ?? 1;
    measure.font = `${text.italic ? 'italic ' : ''}${text.bold ? 'bold ' : ''}${text.size}px ${fontFamilyForRendering(text.font)}`;
    measure.textBaseline = 'top';
    measure.textAlign = text.align;
    const width = shape.width / sx;
    const anchor = text.align === 'center' ? width / 2 : text.align === 'right' ? width : 0;
    const lines = wrapTextLines(text.content, text.wrapWidth, (line) => measure.measureText(line).width);
    const step = text.size * (text.lineHeight ?? 1.2);
    const widen = shape.strokeWidth * 2 + 2;
    let box: DeviceBox | undefined;
    lines.forEach((line, index) => {
      const metrics = measure.measureText(line);
      const part = {
        left: anchor - metrics.actualBoundingBoxLeft - widen,
        right: anchor + metrics.actualBoundingBoxRight + widen,
        top: index * step - metrics.actualBoundingBoxAscent - widen,
        bottom: index * step + metrics.actualBoundingBoxDescent + widen,
      };
      box = box ? { left: Math.min(box.left, part.left), top: Math.min(box.top, part.top), right: Math.max(box.right, part.right), bottom: Math.max(box.bottom, part.bottom) } : part;
    });
    if (!box) return undefined;
    const m = shapeMatrix(shape);
    const scaled: readonly number[] = [m[0] * sx, m[1] * sx, m[2] * sy, m[3] * sy, m[4], m[5]];
    return deviceBox([[box.left, box.top], [box.right, box.top], [box.left, box.bottom], [box.right, box.bottom]], scaled, 2);
  };

  /** The outline as graphics: filled when its kind or closed flag makes it an area, stroked when its kind takes a stroke. */
  const outlineGraphics = (shape: RenderShape, graphics: Graphics, fillStyle: FillStyle, strokeStyle: StrokeStyle) => {
    for (const command of shape.commands) {
      if (command[0] === 'M') graphics.moveTo(command[1], command[2]);
      else if (command[0] === 'L') graphics.lineTo(command[1], command[2]);
      else if (command[0] === 'C') graphics.bezierCurveTo(command[1], command[2], command[3], command[4], command[5], command[6]);
      else graphics.closePath();
    }
    if (paintsFill(shape)) graphics.fill(fillStyle);
    if (strokesOutline(shape)) graphics.stroke(strokeStyle);
  };

  /** Polygon contours as straight rings, the first the outer one and the others holes (curved contours are rasterised). */
  const polygonGraphics = (shape: RenderShape, graphics: Graphics, fillStyle: FillStyle, strokeStyle: StrokeStyle) => {
    if (!shape.contours || shape.contours.length === 0) {
      outlineGraphics(shape, graphics, fillStyle, strokeStyle);
      return;
    }
    const [outer, ...holes] = shape.contours;
    if (shape.fillEnabled !== false) {
      graphics.poly(outer.flatMap((point) => [point.x, point.y]), true).fill(fillStyle);
      for (const hole of holes) graphics.poly(hole.flatMap((point) => [point.x, point.y]), true).cut();
    }
    if (shape.strokeWidth > 0) for (const contour of shape.contours) graphics.poly(contour.flatMap((point) => [point.x, point.y]), true).stroke(strokeStyle);
  };

  const vector = (shape: RenderShape, draw: typeof outlineGraphics) => {
    const container = new Container();
    const [a, b, c, d, e, f] = shapeMatrix(shape);
    container.setFromMatrix(new Matrix(a, b, c, d, e, f));
    container.alpha = shape.opacity ?? 1;
    const graphics = new Graphics();
    const fillStyle = shape.gradient ? gradientFill(shape.gradient) : { color: shape.fill };
    const strokeStyle: StrokeStyle = {
      width: shape.strokeWidth,
      color: shape.stroke,
      cap: shape.strokeCap ?? 'round',
      join: shape.strokeJoin ?? 'round',
      miterLimit: 4,
    };
    draw(shape, graphics, fillStyle, strokeStyle);
    container.addChild(graphics);
    app.stage.addChild(container);
  };

  const vectorPainter = (draw: typeof outlineGraphics) => (project: Project, shape: RenderShape) => {
    if (needsRaster(shape)) rasterise(project, shape, rasterBox(shape));
    else vector(shape, draw);
  };

  /** Text is rasterised: through the styled-text painter's box with runs, else the measured box of its lines. */
  const paintText = (project: Project, shape: RenderShape) => {
    const text = shape.text;
    if (!text || (text.scaleX ?? 1) === 0 || (text.scaleY ?? 1) === 0) return;
    if ((text.runs?.length ?? 0) > 0) {
      rasterise(project, shape, rasterBox(shape));
      return;
    }
    const box = plainTextBox(shape);
    if (box) rasterise(project, shape, box);
  };

  const paintOutline = vectorPainter(outlineGraphics);
  /** The GPU painter of each kind (instances are expanded into their symbol's artwork before painting). */
  const gpuPainters: Readonly<Record<ShapeKind, (project: Project, shape: RenderShape) => void>> = {
    rectangle: paintOutline,
    ellipse: paintOutline,
    line: paintOutline,
    path: paintOutline,
    brush: paintOutline,
    bezier: paintOutline,
    polygon: vectorPainter(polygonGraphics),
    text: paintText,
    symbol: paintOutline,
  };

  return {
    label: `WebGL · ${app.renderer.name}`,
    render(project: Project, frame: number, clocks: StageClocks = {}) {
      app.renderer.background.color = project.background;
      releaseFrame();
      for (const shape of frameArtwork(project, frame, clocks)) {
        const render = toRenderShape(shape);
        gpuPainters[kindRules(render.kind).kind](project, render);
      }
      app.render();
    },
    destroy() {
      releaseFrame();
      app.destroy({ removeView: false }, { children: true, texture: true });
    },
  };
}
