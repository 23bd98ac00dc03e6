import { describe, expect, it } from 'vitest';
import type { Project } from '../document/records';
import { box, document, instance, layer, movie, playbackFixture, spin, spinButton } from './fixtures/presentationFixtures';
import { playedTwice } from './fixtures/playedTwice';
import { createPlayedFrames } from './playedFrames';

const shapesOf = (project: Project) => project.layers.flatMap((entry) => entry.keys[0].shapes.map((shape) => [shape.id, shape.x, shape.fill]));

describe('played frames', () => {
  const withButton = () => document([layer('l', [{ frame: 0, shapes: [instance('b', 'btn'), instance('clip', 'spin', movie(), 50)] }])], [spin(), spinButton()], 4);

  it.each<[string, { hover: string | null; pressed: string | null } | undefined, string]>([
    ['no pointer shows Up', undefined, '#ff0000'],
    ['the hovered button shows Over', { hover: 'b', pressed: null }, '#00ff00'],
    ['the pressed button shows Down', { hover: 'b', pressed: 'b' }, '#0000ff'],
  ])('%s', (_name, pointer, fill) => {
    const project = withButton();
    const played = createPlayedFrames();
    const token = played.present({ project, frame: 0, position: 0, seconds: 0 }).buttons[0].token;
    const frame = played.present({
      project,
      frame: 0,
      position: 0,
      seconds: 0,
      pointer: pointer && { hover: pointer.hover && token, pressed: pointer.pressed && token, entrySeconds: null },
    });
    expect(frame.project.layers[0].keys[0].shapes.find((shape) => shape.id === 'b/face')?.fill).toBe(fill);
  });

  it('keeps plain shapes in their places between buttons and movie clips', () => {
    const project = document([layer('l', [{ frame: 0, shapes: [box('a', '#111111'), box('b', '#222222'), instance('btn1', 'btn'), box('c', '#333333'), instance('clip', 'spin', movie()), box('d', '#444444'), box('e', '#555555')] }])], [spin(), spinButton()], 4);
    const played = createPlayedFrames();
    for (let position = 0; position < 3; position += 1) {
      const { project: drawn } = played.present({ project, frame: position, position, seconds: position / 10, pointer: { hover: null, pressed: null, entrySeconds: null } });
      expect(drawn.layers[0].keys[0].shapes.map((shape) => shape.id)).toEqual(['a', 'b', 'btn1/face', 'btn1/m/blade', 'c', 'clip/blade', 'd', 'e']);
    }
  });

  it('draws a hidden button as nothing while still listing it among the frame\'s buttons', () => {
    const project = withButton();
    const played = createPlayedFrames();
    const token = played.present({ project, frame: 0, position: 0, seconds: 0 }).buttons[0].token;
    const frame = played.present({ project, frame: 0, position: 0, seconds: 0, hidden: new Set([token]) });
    expect(frame.project.layers[0].keys[0].shapes.some((shape) => shape.id.startsWith('b/'))).toBe(false);
    expect(frame.buttons.map((entry) => entry.token)).toEqual([token]);
  });

  it('runs movie clips on the seconds given while the frame stays, and restarts them on reset', () => {
    const project = document([layer('l', [{ frame: 0, shapes: [instance('clip', 'spin', movie()), box('still', '#000000', 50)] }])], [spin()], 4);
    const played = createPlayedFrames();
    const at = (seconds: number, position: number) => played.present({ project, frame: 0, position, seconds });
    expect(at(0, 0).clocks).toEqual({ 'l/clip/spin': 0 });
    const later = at(0.3, 0);
    expect(later.clocks).toEqual({ 'l/clip/spin': 3 });
    expect(later.signature).not.toBe(at(0, 0).signature);
    played.reset();
    expect(at(0.3, 0).clocks).toEqual({ 'l/clip/spin': 0 });
    expect(shapesOf(at(0.3, 0).project)).toEqual(shapesOf(project));
  });
});

describe('played frames kept from frame to frame', () => {
  it('draw what the same frames resolved afresh draw, over nested clips, graphics on their own clocks and buttons under the pointer', () => {
    const project = playbackFixture();
    const frames = playedTwice(project, 3 * project.duration);
    const hovered = new Set(frames.map(({ played }) => played.project.layers.flatMap((entry) => entry.keys[0].shapes.map((shape) => shape.fill)).join()));
    // The fixture shows buttons in several states and movie clips at several frames.
    expect(hovered.size).toBeGreaterThan(project.duration);
    for (const [position, { played, fresh }] of frames.entries()) {
      expect({ position, project: played.project, clocks: played.clocks, buttons: played.buttons.map((entry) => entry.token) }).toEqual({
        position,
        project: fresh.project,
        clocks: fresh.clocks,
        buttons: fresh.buttons.map((entry) => entry.token),
      });
    }
  });
});
