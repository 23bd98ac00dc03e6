import { describe, expect, it } from 'vitest';
import { rectangle } from './fixtures/fixtures';
import type { Shape } from './records';
import { CLIPBOARD_TEXT_LIMIT, decodeArtworkClipboard, encodeArtworkClipboard } from './artworkClipboard';

const text = (artwork: unknown, extra: Record<string, unknown> = {}) => JSON.stringify({ format: 'tavrin-artwork-1', artwork, ...extra });
const brush: Shape = {
  ...rectangle('b1'),
  kind: 'brush',
  points: [
    { x: 0, y: 0, pressure: 0.2, tiltX: 10 },
    { x: 5, y: 4, pressure: 0.9 },
  ],
  brush: { pressure: true, tilt: false, minimum: 0.2, aspect: 1, angle: 0, opacityProfile: { minimum: 0.5, response: 1 } },
};

describe('Tavrin Artwork JSON', () => {
  it.each([
    ['a text over 16 MiB', 'x'.repeat(CLIPBOARD_TEXT_LIMIT + 1), 'Tavrin Artwork JSON exceeds the clipboard size limit.'],
    ['text that is not JSON', '{"format":', 'Copy valid Tavrin Artwork JSON to the system clipboard.'],
    ['another format', JSON.stringify({ format: 'tavrin-artwork-2', artwork: [rectangle('a')] }), 'Clipboard text is not Tavrin Artwork JSON version 1.'],
    ['a missing format', JSON.stringify({ artwork: [rectangle('a')] }), 'Clipboard text is not Tavrin Artwork JSON version 1.'],
    ['an array in place of the record', JSON.stringify([rectangle('a')]), 'Clipboard text is not Tavrin Artwork JSON version 1.'],
    ['an extra top-level key', text([rectangle('a')], { extra: 1 }), 'Unsupported field in Tavrin Artwork JSON.'],
    ['an unknown shape field', text([rectangle('a', { blurRadius: 2 } as Partial<Shape>)]), 'Unsupported field in Tavrin Artwork JSON.'],
    ['an unknown point field', text([{ ...rectangle('a'), kind: 'path', points: [{ x: 0, y: 0, z: 1 }] }]), 'Unsupported field in Tavrin Artwork JSON.'],
    ['an unknown node handle field', text([{ ...rectangle('a'), kind: 'bezier', nodes: [{ x: 0, y: 0, in: { x: 1, y: 1, w: 0 } }] }]), 'Unsupported field in Tavrin Artwork JSON.'],
    ['an unknown gradient stop field', text([rectangle('a', { gradient: { kind: 'linear', from: { x: 0, y: 0 }, to: { x: 1, y: 0 }, stops: [{ offset: 0, color: '#000000', spread: 1 }] } as never })]), 'Unsupported field in Tavrin Artwork JSON.'],
    ['an unknown brush profile field', text([{ ...brush, brush: { ...brush.brush, opacityProfile: { minimum: 0.5, response: 1, curve: 2 } } }]), 'Unsupported field in Tavrin Artwork JSON.'],
    ['an empty list', text([]), 'Invalid Tavrin Artwork JSON shape list.'],
    ['a list that is not an array', text({ 0: rectangle('a') }), 'Invalid Tavrin Artwork JSON shape list.'],
    ['a shape of kind text', text([{ ...rectangle('a'), kind: 'text' }]), 'Editable clipboard artwork supports vectors without bitmaps, text or symbol instances.'],
    ['a symbol instance', text([{ ...rectangle('a'), kind: 'symbol', symbolId: 's' }]), 'Editable clipboard artwork supports vectors without bitmaps, text or symbol instances.'],
    ['a bitmap fill', text([rectangle('a', { bitmap: { assetId: 'x', x: 0, y: 0, width: 1, height: 1 } })]), 'Editable clipboard artwork supports vectors without bitmaps, text or symbol instances.'],
    ['missing points', text([{ ...rectangle('a'), points: undefined }]), 'Invalid clipboard artwork points or contours.'],
    ['contours that are not a list', text([{ ...rectangle('a'), kind: 'polygon', contours: {} }]), 'Invalid clipboard artwork points or contours.'],
    ['nodes that are not records', text([{ ...rectangle('a'), kind: 'bezier', nodes: [1, 2] }]), 'Invalid clipboard artwork nodes.'],
    ['a contour that is not a list', text([{ ...rectangle('a'), kind: 'polygon', contours: [{ x: 0, y: 0 }] }]), 'Invalid clipboard artwork contour.'],
    ['gradient stops that are not a list', text([rectangle('a', { gradient: { kind: 'linear', from: { x: 0, y: 0 }, to: { x: 1, y: 0 }, stops: 3 } as never })]), 'Invalid clipboard gradient stops.'],
    ['a colour the document refuses', text([rectangle('a', { fill: 'red' })]), /^Invalid project: /],
    ['two shapes with one id', text([rectangle('a'), rectangle('a')]), /^Invalid project: /],
  ])('refuses %s', (_case, input, message) => {
    expect(() => decodeArtworkClipboard(input)).toThrow(message);
  });

  it('reads back what it writes, Brush pressure samples and groups included', () => {
    const artwork = [rectangle('r', { groups: ['g1'] }), { ...brush, groups: ['g1'] }];
    expect(decodeArtworkClipboard(encodeArtworkClipboard(artwork))).toEqual(artwork);
  });

  it('refuses to write what it would refuse to read', () => {
    expect(() => encodeArtworkClipboard([{ ...rectangle('t'), kind: 'text' }])).toThrow('Editable clipboard artwork supports vectors without bitmaps, text or symbol instances.');
  });
});
