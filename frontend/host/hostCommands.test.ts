import { readFileSync } from 'node:fs';
import { describe, expect, it } from 'vitest';
import { hostCommands } from './hostCommands';

const dispatcher = readFileSync(new URL('../../src/main/dispatcher.cpp', import.meta.url), 'utf8');
const registered = new Set([...dispatcher.matchAll(/^\s*\{"([a-z_]+)",\s*(?:true|false),/gm)].map((match) => match[1]));

describe('host command names', () => {
  it('name only commands the host registers', () => {
    expect(registered.size).toBeGreaterThan(0);
    expect(Object.values(hostCommands).filter((name) => !registered.has(name))).toEqual([]);
  });
});
