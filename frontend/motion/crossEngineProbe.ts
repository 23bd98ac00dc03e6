// Fixed inputs through the motion engine's numeric paths, answered as the
// exact bits of every double (and, for sampled paths and group motion, as
// JSON text), so that two JavaScript engines can be compared.
import * as dm from '../base/deterministicMath';
import { buildArcLengthKnots, buildArcLengthTable, type CubicSegment } from '../base/arcLength';
import { applyMotionEasing, reverseMotionEasing, sampleChannelKeys, splitMotionEasing, type MotionEasing } from '../document/easing';
import { runPathProbe } from './crossEnginePathProbe';

const view = new DataView(new ArrayBuffer(8));

function bits(value: number): string {
  view.setFloat64(0, value);
  return view.getBigUint64(0).toString(16).padStart(16, '0');
}

function easingBits(easing: MotionEasing): string[] {
  return typeof easing === 'string' ? [easing] : [easing.x1, easing.y1, easing.x2, easing.y2].map(bits);
}

const p = (x: number, y: number) => ({ x, y });

/** Every result as [name, hex bits…]. */
export function runMotionProbe(): [string, ...string[]][] {
  const out: [string, ...string[]][] = [];
  const inputs = [0.001, 0.1, 0.25, 1 / 3, 0.5, 0.7071067811865476, 0.9, 0.999];
  for (const x of [...inputs, 1.5, 2, 10, 123.456]) {
    out.push([`math ${x}`, ...[dm.sin(x), dm.cos(x), dm.tan(x), dm.atan2(x, 1 - x), dm.exp(x), dm.log(x), dm.pow(x, 1.7), dm.hypot(x, 3), dm.cbrt(x)].map(bits)]);
  }
  const easings: MotionEasing[] = [
    'linear',
    'in',
    'out',
    'in-out',
    { kind: 'cubic', x1: 0.42, y1: 0, x2: 0.58, y2: 1 },
    { kind: 'cubic', x1: 0.1, y1: 0.7, x2: 0.3, y2: 0.95 },
    { kind: 'cubic', x1: 0.68, y1: 0.2, x2: 0.32, y2: 0.8 },
  ];
  easings.forEach((easing, index) => {
    out.push([`ease ${index}`, ...inputs.map((r) => bits(applyMotionEasing(r, easing)))]);
    out.push([`reverse ${index}`, ...easingBits(reverseMotionEasing(easing))]);
    if (typeof easing === 'object') {
      for (const t of [0.3, 0.5, 0.8]) {
        const [left, right] = splitMotionEasing(easing, t);
        out.push([`split ${index} ${t}`, ...easingBits(left), ...easingBits(right)]);
      }
    }
  });
  const keys = [
    { offset: 0, value: 10 },
    { offset: 4, value: 20.5 },
    { offset: 7, value: -3.25 },
    { offset: 12, value: 1e-3 },
  ];
  out.push(['channel', ...[0.5, 1, 3.3, 4, 5.9, 8, 11.99].flatMap((t) => [
    bits(sampleChannelKeys(keys, t, true, ['in', easings[5], 'out'])),
    bits(sampleChannelKeys(keys, t, false)),
  ])]);
  const chains: CubicSegment[][] = [
    [[p(0, 0), p(30, 120), p(170, -40), p(200, 90)]],
    [[p(0, 0), p(0, 100), p(100, 100), p(100, 0)], [p(100, 0), p(100, -100), p(250, -60), p(300, 20)]],
    [[p(-5000.5, 12.25), p(7000, 9000.75), p(-3000, -8000), p(6000.125, 1)]],
  ];
  chains.forEach((chain, index) => {
    const table = buildArcLengthTable(chain);
    const knots = buildArcLengthKnots(chain).knots;
    out.push([
      `arc ${index}`,
      bits(table.total),
      ...inputs.flatMap((f) => [bits(table.parameter(f)), bits(table.fraction(f))]),
      String(knots.length),
      ...knots.slice(0, 64).map((knot) => bits(knot.progress)),
    ]);
  });
  out.push(...runPathProbe());
  return out;
}
