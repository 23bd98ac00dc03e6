import { readFileSync } from 'node:fs';
import { describe, expect, it } from 'vitest';
import { FRAME_HEAD } from './frameRecords';
import { SCRIPT_API_DECLARATIONS } from './scriptApiDeclarations';

const page = readFileSync(new URL('../public/docs/scripting.html', import.meta.url), 'utf8');
/** Inline code outside the code blocks. */
const inlineCode = [...page.replace(/<pre>[\s\S]*?<\/pre>/g, '').matchAll(/<code>([^<]*)<\/code>/g)].map((match) => match[1]);
/** Names that are the reader's own (state keys, instance names, links) or language words, not API members. */
const notApi = new Set(['', '_', 'visits', 'logo', 'in', 'null', 'undefined', 'player', 'buttonActivation']);

describe('script guide page', () => {
  it('names its title, heading and the seven navigation entries, each leading to a section of the page', () => {
    expect(page).toContain('<title>Scripting · Tavrin Animator Documentation</title>');
    expect(page).toContain('<h1>Scripting in Tavrin Animator</h1>');
    expect(page).toContain('<a href="index.html">All documentation</a>');
    const nav = page.match(/<nav[\s\S]*?<\/nav>/)![0];
    const entries = [...nav.matchAll(/<a href="#([^"]+)">([^<]+)<\/a>/g)].map((match) => [match[1], match[2]]);
    expect(entries).toEqual([
      ['start', 'Getting started'],
      ['timeline', 'Timeline, runtime, state, and input'],
      ['stage', 'Stage and instances'],
      ['library', 'Library'],
      ['text', 'Text'],
      ['sound', 'Sound'],
      ['types', 'Types and scope'],
    ]);
    const headings = entries.map(([anchor]) => page.match(new RegExp(`<section id="${anchor}"[\\s\\S]*?<h2[^>]*>([^<]+)</h2>`))?.[1]);
    expect(headings).toEqual([
      'Write and preview a frame script',
      'Timeline, runtime, state, and input',
      'Stage and instances',
      'Library links',
      'Dynamic text',
      'Scripted sound',
      'Types and scope',
    ]);
  });

  it('names only API members that the declarations spell the same way', () => {
    const declared = new Set([...`${SCRIPT_API_DECLARATIONS}\n${FRAME_HEAD}`.matchAll(/[A-Za-z_]\w*/g)].map((match) => match[0]));
    const named = inlineCode.filter((code) => /^[A-Za-z_][\w.?]*(\(.*\))?$/.test(code)).flatMap((code) => code.replace(/\(.*\)$/, '').split(/\??\./));
    expect(named.length).toBeGreaterThan(60);
    expect(named.filter((name) => !declared.has(name) && !notApi.has(name))).toEqual([]);
  });

  it('loads no script and nothing from the network', () => {
    expect(page).not.toMatch(/<script|https?:\/\//);
  });
});
