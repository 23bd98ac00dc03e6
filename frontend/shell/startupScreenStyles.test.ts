import { describe, expect, it } from 'vitest';
import { rewriteStartupStyleSheet } from './startupScreenStyles';

describe('rewriteStartupStyleSheet', () => {
  it.each([
    ['the document root', ':root { color: red; }', ':host { color: red; }'],
    ['html and body in one list', 'html, body{margin:0}', ':host, :host{margin:0}'],
    ['a body child combinator', 'body > .tavrin-card { x: y }', ':host > .tavrin-card { x: y }'],
    ['rules inside a media query', '@media (max-width: 699px) { body { a: b } .x { c: d } }', '@media (max-width: 699px) { :host { a: b } .x { c: d } }'],
    ['class names that contain the words', '.card-body, .html-view, #body { a: b }', '.card-body, .html-view, #body { a: b }'],
    ['a value that mentions body', '.x { grid-area: body; }', '.x { grid-area: body; }'],
    ['a keyframe block', '@keyframes sheen { to { a: b } }', '@keyframes sheen { to { a: b } }'],
  ])('%s', (_name, css, expected) => {
    expect(rewriteStartupStyleSheet(css, '/assets/beach.jpg')).toBe(expected);
  });

  it.each([
    'url("startup-photo.jpg")',
    "url('startup-photo.jpg')",
    'url( startup-photo.jpg )',
  ])('points %s at the bundled photo', (reference) => {
    expect(rewriteStartupStyleSheet(`.p { background: ${reference} center; }`, './assets/beach-1a2b.jpg'))
      .toBe('.p { background: url("./assets/beach-1a2b.jpg") center; }');
  });
});
