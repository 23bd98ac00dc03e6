import { afterEach, describe, expect, it } from 'vitest';
import { openProjectStore, projectOperation, projectTransport } from './projectStore';

const realFetch = projectTransport.fetch;
afterEach(() => (projectTransport.fetch = realFetch));

function backEnd(answer: unknown, sent: unknown[] = []) {
  projectTransport.fetch = async (input, init) => {
    sent.push({ input, headers: init.headers, body: JSON.parse(String(init.body)) });
    return new Response(JSON.stringify(answer), { status: 200 });
  };
  return sent;
}

describe('project store in a browser', () => {
  it('posts {op, …fields} as JSON; null stays, undefined is left out', async () => {
    const sent = backEnd({ result: null });
    await openProjectStore('Pond.tvn').commit('project.json', 'text', null);
    await projectOperation('read', { project: 'Pond.tvn', path: undefined });
    expect(sent).toEqual([
      { input: '/api/projects', headers: { 'Content-Type': 'application/json' }, body: { op: 'commit', project: 'Pond.tvn', path: 'project.json', content: 'text', expected: null } },
      { input: '/api/projects', headers: { 'Content-Type': 'application/json' }, body: { op: 'read', project: 'Pond.tvn' } },
    ]);
  });

  it('throws a body error even with status 200, answers result false as false, and commit answers nothing', async () => {
    backEnd({ error: 'Project changed on disk; reopen or Save As to avoid overwriting changes' });
    await expect(openProjectStore('A.tvn').read('project.json')).rejects.toThrow(new Error('Project changed on disk; reopen or Save As to avoid overwriting changes'));
    backEnd({ result: false });
    expect(await openProjectStore('A.tvn').exists('x.json')).toBe(false);
    backEnd({ result: { warning: 'w' } });
    expect(await openProjectStore('A.tvn').commit('project.json', 'x', null)).toBeUndefined();
  });

  it.each([
    ['a missing file', 'No such file or directory (os error 2)', 'The file or folder no longer exists. It may have been moved, renamed or deleted.'],
    ['an existing name', 'File exists (os error 17)', 'A file or folder with this name already exists. Choose another name.'],
    ['a name too long', 'File name too long (os error 36)', 'The file name is too long. Choose a shorter name.'],
    ['a path that is not a folder', 'Not a directory (os error 20)', 'A file has this name where a folder was expected.'],
    ['a full disk', 'No space left on device (os error 28)', 'The disk is full. Free some space, then try again.'],
    ['another system error', 'Operation not supported (os error 95)', 'Operation not supported.'],
    ['a sentence of its own', 'Invalid commit target', 'Invalid commit target'],
  ])('answers %s in words', async (_case, reported, sentence) => {
    backEnd({ error: reported });
    await expect(openProjectStore('A.tvn').writeNew('x.json', '{}')).rejects.toThrow(new Error(sentence));
  });
});
