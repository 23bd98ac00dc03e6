import { describe, expect, it } from 'vitest';
import { compileFrameSource } from './frameCompiler';
import { FRAME_LIBRARY } from './frameLibrary';

const compile = (body: string, standalone = false) => compileFrameSource(body, FRAME_LIBRARY, undefined, standalone);
const first = (body: string) => {
  const { code, message, line, column } = compile(body).diagnostics[0] ?? {};
  return { code, message, line, column };
};

describe('frame script compiler', () => {
  it('compiles an empty body to the frame function and its return line', () => {
    const result = compile('');
    expect(result.diagnostics).toEqual([]);
    expect(result.body).toMatch(/^function __tavrinFrame\(timeline, state, input\) \{\s*\}\n/);
    expect(result.body?.endsWith('\nreturn __tavrinFrame(timeline,state,input);\n')).toBe(true);
    expect(result.sourceLineOffset).toBe(1);
    expect(JSON.parse(result.sourceMap ?? '{}').sourcesContent[0]).toContain('function __tavrinFrame(timeline: TavrinTimeline');
  });

  it.each([
    ['an exported constant', 'const a = 1;\nexport const b = 2;', { code: 90002, message: 'Frame modules and imports are unsupported.', line: 2, column: 1 }],
    ['a dynamic import', 'const m = import("x");', { code: 90002, message: 'Frame modules and imports are unsupported.', line: 1, column: 11 }],
    ['a namespace', 'namespace N {}', { code: 90002, message: 'Frame modules and imports are unsupported.', line: 1, column: 1 }],
    ['an await expression', 'let x = 1;\n  await x;', { code: 90003, message: 'Asynchronous frame syntax is unsupported.', line: 2, column: 3 }],
    ['an async function', 'async function f() {}', { code: 90003, message: 'Asynchronous frame syntax is unsupported.', line: 1, column: 1 }],
    ['the work-limit name', 'const __tavrinWorkStep = 1;', { code: 90006, message: 'This name is reserved for the frame work limit.', line: 1, column: 7 }],
    ['a type error on the last line', 'const a = 1;\nconst b: string = a;', { code: 2322, message: "Type 'number' is not assignable to type 'string'.", line: 2, column: 7 }],
    ['a later language edition name', 'const m = new Map();', { code: 2583, line: 1, column: 15 }],
    ['an unknown timeline member', 'timeline.rewind();', { code: 2339, message: "Property 'rewind' does not exist on type 'TavrinTimeline'.", line: 1, column: 10 }],
    ['a syntax error', 'const = 3;', { code: 1134, message: 'Variable declaration expected.', line: 1, column: 7 }],
  ])('refuses %s', (_name, body, expected) => {
    expect(first(body)).toMatchObject(expected);
  });

  it('refuses a body that closes the frame function early, without type checking', () => {
    const codes = compile('timeline.stop();\n}\nlet late: string = 1;').diagnostics.map((diagnostic) => diagnostic.code);
    expect(codes).toContain(90004);
    expect(codes).not.toContain(2322);
  });

  it('reports a module refusal alone, never with type errors', () => {
    expect(compile('export const a: string = 1;').diagnostics.map((diagnostic) => diagnostic.code)).toEqual([90002]);
  });

  it('reports the work-limit name at every use', () => {
    const result = compile('let __tavrinWorkStep = 0;\n__tavrinWorkStep++;');
    expect(result.diagnostics.filter((diagnostic) => diagnostic.code === 90006).map((d) => [d.line, d.column])).toEqual([[1, 5], [2, 1]]);
  });

  it('keeps at most 50 diagnostics', () => {
    const body = Array.from({ length: 60 }, (_, index) => `const v${index}: string = ${index};`).join('\n');
    expect(compile(body).diagnostics).toHaveLength(50);
  });

  it('accepts a body of exactly 256 KiB and refuses one byte more', () => {
    const exact = `//${'x'.repeat(262_144 - 2)}`;
    expect(compile(exact).diagnostics.map((d) => d.message)).not.toContain('Frame source exceeds 256 KiB.');
    expect(compile(`${exact}x`).diagnostics).toEqual([{ code: 90001, message: 'Frame source exceeds 256 KiB.', line: 1, column: 1 }]);
  });

  it.each([
    ['const width = stage?.width;', "Cannot find name 'stage'. Did you mean 'state'?"],
    ["tavrinText.set('score', 'one');", "Cannot find name 'tavrinText'."],
  ])('declares the stage and dynamic text only outside standalone pages: %s', (body, message) => {
    expect(compile(body).diagnostics).toEqual([]);
    expect(compile(body, true).diagnostics[0]).toMatchObject({ message });
  });

  it('counts work in loops and in nested functions, not in the frame function', () => {
    const body = [
      'function spin(n: number): number {',
      '  "use strict";',
      '  let total = 0;',
      '  for (let i = 0; i < n; i++) total += i;',
      '  return total;',
      '}',
      'const twice = (n: number) => n * 2;',
      'state.total = twice(spin(3));',
    ].join('\n');
    const out = compile(body).body ?? '';
    expect(out).toMatch(/function spin\(n\) \{\s*"use strict";\s*__tavrinWorkStep\("enter"\);\s*try \{/);
    expect(out).toMatch(/for \(let i = 0; i < n; i\+\+\) \{\s*__tavrinWorkStep\("loop"\);\s*total \+= i;/);
    expect(out).toMatch(/finally \{\s*__tavrinWorkStep\("leave"\);/);
    expect(out).toMatch(/const twice = \(n\) => \{\s*__tavrinWorkStep\("enter"\);\s*try \{\s*return n \* 2;/);
    expect(out).toMatch(/^function __tavrinFrame\(timeline, state, input\) \{\s*function spin/);
  });

  describe('source breakpoints', () => {
    const pausing = (body: string, line: number) => compileFrameSource(body, FRAME_LIBRARY, line);

    it.each([
      ['a blank line', 'const a = 1;\n\nconst b = 2;', 2],
      ['a comment line', '// note\nconst a = 1;', 1],
      ['the second line of a statement', 'const a =\n  1;', 2],
      ['a function declaration', 'function f() { return 1; }\nf();', 1],
    ])('refuses a breakpoint on %s', (_name, body, line) => {
      expect(pausing(body, line).diagnostics).toEqual([{ code: 90005, message: 'Choose the first line of an executable top-level statement.', line: 1, column: 1 }]);
    });

    it('pauses before each top-level statement from the breakpoint on, with the binding table at the first', () => {
      const result = pausing('const speed = 2;\nlet { a, b } = { a: 1, b: 2 };\nstate.x = speed + a + b;', 2);
      expect(result.diagnostics).toEqual([]);
      expect(result.statementLocations).toEqual([{ line: 2, column: 1 }, { line: 3, column: 1 }]);
      expect(result.body).toMatch(/^function\* __tavrinFrame\(timeline, state, input\)/);
      expect(result.body).toContain('yield [0, 1, 0, [["speed", () => speed], ["a", () => a], ["b", () => b]]];');
      expect(result.body).toContain('yield [1, 3, 0];');
      expect(result.debugFunctions).toBeUndefined();
    });

    it('maps the copied body text back to the body', () => {
      const body = 'const speed = 2;\nstate.x = speed;';
      const spans = pausing(body, 1).debugSourceSpans ?? [];
      expect(spans.map(([, from, length]) => body.slice(from, from + length)).join('')).toBe(body);
    });

    it('steps into a one-statement top-level function called from a declaration', () => {
      const result = pausing('function twice(n: number): number {\n  return n * 2;\n}\nconst value = twice(3);\nstate.value = value;', 4);
      expect(result.diagnostics).toEqual([]);
      expect(result.debugFunctions).toEqual([{ name: 'twice', points: [{ line: 2, column: 3 }], calls: [0] }]);
      expect(result.body).toContain('twice === __tavrinDebug0 ? (yield* __tavrinDebug1(3)) : twice(3)');
      // Parameters count as declared before every statement of the function.
      expect(result.body).toContain('yield [0, 1, 0, [["n", () => n]], 1];');
    });

    it('does not count work in the function copies the rewrite generates', () => {
      const result = pausing('function spin(n: number): number {\n  let t = 0;\n  return t + n;\n}\nstate.v = spin(2);', 5);
      const copy = result.body?.slice(result.body.indexOf('function* __tavrinDebug1'), result.body.indexOf('function spin')) ?? '';
      expect(copy).toContain('yield [1, 2, 0, null, 1];');
      expect(copy).not.toContain('__tavrinWorkStep("enter")');
      expect(result.body).toMatch(/function spin\(n\) \{\s*__tavrinWorkStep\("enter"\)/);
    });
  });
});
