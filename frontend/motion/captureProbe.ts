// Fixed documents with live motion through the live frame capture, and one
// with remembered motion through the remembered timeline sampler, answered as
// the JSON text of every captured frame, so that two JavaScript engines can be
// compared byte for byte.
import type { MotionEasing } from '../document/easing';
import type { LiveMotionSpan } from '../document/motionRecords';
import type { Project, Shape } from '../document/records';
import { createRememberedTimelineSampler } from './rememberedCapture';
import { captureLiveFrames } from './liveFrameCapture';
import { cloneJson } from '../base/plainData';
import remembered from './fixtures/rememberedCaptureProbe.json';

function rect(id: string, extra: Partial<Shape> = {}): Shape {
  return { id, kind: 'rectangle', x: 0, y: 0, width: 20, height: 10, rotation: 0, strokeWidth: 1, fill: '#336699', stroke: '#000000', points: [], ...extra };
}

const cubic: MotionEasing = { kind: 'cubic', x1: 0.1, y1: 0.7, x2: 0.3, y2: 0.95 };

interface ProbeDocument {
  name: string;
  duration: number;
  keys: [frame: number, shapes: Shape[]][];
  span: Omit<LiveMotionSpan, 'id'>;
}

export const DOCUMENTS: ProbeDocument[] = [
  {
    name: 'eased path with turns and fading',
    duration: 20,
    keys: [
      [0, [rect('a', { x: 1 / 3, y: 7 })]],
      [17, [rect('a', { x: 1000 / 7, y: -40.125, opacity: 0.3, rotation: 45 })]],
    ],
    span: { start: 0, end: 17, ease: cubic, path: { startX: 80, startY: -120, endX: -30, endY: 95 }, rotation: { direction: 'clockwise', turns: 1 }, opacityEase: 'in-out' },
  },
  {
    name: 'affine paint with channel keys',
    duration: 16,
    keys: [
      [0, [rect('b', { fill: '#ff0000' })]],
      [3, [rect('b', { x: 12.5, y: 3, fill: '#ff0000' })]],
      [15, [rect('b', { x: 250.75, y: 99.5, fill: '#0000ff', rotation: 30 })]],
    ],
    span: { start: 3, end: 15, ease: 'in', options: { affine: true, paint: true }, xKeys: [{ offset: 4, value: 60.1 }], opacityKeys: [{ offset: 7, value: 0.45 }] },
  },
];

export function probeDocument(probe: ProbeDocument): Project {
  return {
    schemaVersion: 60,
    id: 'probe',
    name: probe.name,
    width: 960,
    height: 540,
    fps: 24,
    background: '#ffffff',
    duration: probe.duration,
    layers: [
      {
        id: 'track',
        name: 'Track',
        visible: true,
        locked: false,
        keys: probe.keys.map(([frame, shapes]) => ({ frame, shapes })),
        liveMotionSpans: [{ id: 'live', ...probe.span }],
      },
      { id: 'still', name: 'Still', visible: true, locked: false, keys: [{ frame: 0, shapes: [rect('s', { x: 9.75 })] }] },
    ],
    assets: [],
  };
}

function rememberedFrames(): [string, string] {
  const project = cloneJson(remembered) as Project;
  const sampler = createRememberedTimelineSampler(() => ({ project, revision: 0 }));
  try {
    return ['remembered eased path with turns and fading', JSON.stringify(Array.from({ length: project.duration }, (_, frame) => sampler.sample(frame)))];
  } finally {
    sampler.dispose();
  }
}

/** The first probe document with its span remembered instead of live (made by `createRememberedMotion`; the test proves it). */
export const REMEMBERED_PROBE = remembered;

/** Every frame of every probe document as [name, JSON text of the capture's answer]. */
export function runCaptureProbe(): [string, string][] {
  return [...DOCUMENTS.map((probe): [string, string] => {
    const project = probeDocument(probe);
    const capture = captureLiveFrames(() => ({ project, revision: 0 }));
    try {
      const frames = Array.from({ length: probe.duration }, (_, frame) => capture.sample(frame));
      return [probe.name, JSON.stringify(frames)];
    } finally {
      capture.dispose();
    }
  }), rememberedFrames()];
}
