import { describe, expect, it } from 'vitest';
import { minimalProject } from './fixtures/fixtures';
import { createEditorDocument } from './project';
import { applySceneAction, applySceneData, documentTimelines, sceneCatalogOf, sceneDataOf, type SceneAction } from './scenes';
import { validateProject } from './validateProject';
import type { Project } from './records';

const addScene = (id = 'second'): SceneAction => ({ kind: 'add', id, data: sceneDataOf(createEditorDocument()) });

function twoScenes(): Project {
  return validateProject(applySceneAction(minimalProject(), addScene()));
}

describe('scene catalog', () => {
  it('a document without scenes has the implicit catalog', () => {
    expect(sceneCatalogOf(minimalProject())).toEqual({ activeId: 'main', entries: [{ id: 'main', name: 'Scene 1' }] });
  });

  it('the first "Add scene" keeps the old timeline as Scene 1 and opens Scene 2', () => {
    const original = minimalProject();
    const project = twoScenes();
    expect(project.schemaVersion).toBe(61);
    expect(project.scenes?.activeId).toBe('second');
    expect(project.scenes?.entries.map((entry) => [entry.id, entry.name])).toEqual([['main', 'Scene 1'], ['second', 'Scene 2']]);
    expect(project.scenes?.entries[0].data?.layers).toEqual(original.layers);
    expect(project.layers).toHaveLength(1);
    expect(project.layers[0].drawingMode).toBe('merge');
    expect(project.duration).toBe(48);
    expect(documentTimelines(project)).toHaveLength(2);
  });

  it('opening the first scene again brings back its timeline', () => {
    const project = applySceneAction(twoScenes(), { kind: 'open', id: 'main' });
    expect(project.layers).toEqual(minimalProject().layers);
    expect(project.scenes?.entries[1].data?.layers?.[0].drawingMode).toBe('merge');
    expect(() => validateProject(project)).not.toThrow();
  });

  it('deleting the open scene opens the next one; the last scene cannot go', () => {
    let project = applySceneAction(twoScenes(), { kind: 'open', id: 'main' });
    project = applySceneAction(project, { kind: 'delete', id: 'main' });
    expect(project.scenes?.activeId).toBe('second');
    expect(project.scenes?.entries).toEqual([{ id: 'second', name: 'Scene 2' }]);
    expect(() => applySceneAction(project, { kind: 'delete', id: 'second' })).toThrow('Keep at least one scene.');
  });

  it('renaming to the current name and moving the first scene up change nothing', () => {
    const project = twoScenes();
    expect(applySceneAction(project, { kind: 'rename', id: 'main', name: ' Scene 1 ' })).toBe(project);
    expect(applySceneAction(project, { kind: 'move', id: 'main', direction: -1 })).toBe(project);
    expect(applySceneAction(project, { kind: 'open', id: 'second' })).toBe(project);
    expect(applySceneAction(project, { kind: 'move', id: 'main', direction: 1 }).scenes?.entries.map((e) => e.id)).toEqual(['second', 'main']);
  });

  it.each([
    [{ kind: 'add', id: 'main', data: {} }, 'Scene ID already exists.'],
    [{ kind: 'open', id: 'zz' }, 'Scene no longer exists.'],
    [{ kind: 'rename', id: 'main', name: '   ' }, 'Enter a scene name from 1 to 200 characters.'],
    [{ kind: 'rename', id: 'main', name: 'x'.repeat(201) }, 'Enter a scene name from 1 to 200 characters.'],
  ] as [SceneAction, string][])('refuses %j', (action, message) => {
    expect(() => applySceneAction(twoScenes(), action)).toThrow(message);
  });

  it('names a new scene past the names in use', () => {
    let project = twoScenes();
    project = applySceneAction(project, { kind: 'rename', id: 'main', name: 'Scene 3' });
    project = applySceneAction(project, addScene('third'));
    expect(project.scenes?.entries.map((entry) => entry.name)).toEqual(['Scene 3', 'Scene 2', 'Scene 4']);
  });

  it('applySceneData replaces every timeline field', () => {
    const project = minimalProject();
    project.frameLabels = [{ frame: 0, name: 'a' }];
    const applied = applySceneData(project, { layers: [], duration: 3 });
    expect(applied.duration).toBe(3);
    expect('frameLabels' in applied).toBe(false);
    expect(applied.width).toBe(project.width);
  });
});

describe('scene catalog validation', () => {
  const mutateCatalog = (mutate: (project: Project & Record<string, unknown>) => void) => {
    const project = twoScenes() as Project & Record<string, unknown>;
    mutate(project);
    return () => validateProject(project);
  };
  it.each([
    ['schema 60 with a catalog', (p: Record<string, unknown>) => void (p.schemaVersion = 60), 'Scene catalogs require schema 61.'],
    // The folder save refuses the same document: validation and save keep one rule.
    ['schema 61 without a catalog', (p: Record<string, unknown>) => void delete p.scenes, 'Schema 61 requires a scene catalog.'],
    ['an open entry that carries data', (p: Project) => void ((p.scenes as NonNullable<Project['scenes']>).entries[1].data = {}), 'The open scene already owns the project timeline.'],
    ['an inactive entry without data', (p: Project) => void delete (p.scenes as NonNullable<Project['scenes']>).entries[0].data, 'Invalid scene data.'],
    ['an unknown catalog field', (p: Project) => void ((p.scenes as unknown as Record<string, unknown>).extra = 1), 'Invalid scene field.'],
    ['a scene data field that is not a timeline field', (p: Project) => void (((p.scenes as NonNullable<Project['scenes']>).entries[0].data as Record<string, unknown>).width = 1), 'Invalid scene field.'],
    ['an empty entry list', (p: Project) => void ((p.scenes as NonNullable<Project['scenes']>).entries = []), 'Invalid scene catalog.'],
    ['repeated scene ids', (p: Project) => void ((p.scenes as NonNullable<Project['scenes']>).entries[0].id = 'second'), 'Invalid scene identity or name.'],
    ['a missing open scene', (p: Project) => {
      (p.scenes as NonNullable<Project['scenes']>).activeId = 'zz';
      (p.scenes as NonNullable<Project['scenes']>).entries[1].data = {};
    }, 'The open scene is missing.'],
    ['an inactive scene whose data breaks a rule', (p: Project) => void (((p.scenes as NonNullable<Project['scenes']>).entries[0].data as Record<string, unknown>).duration = 0), 'Invalid project: timing'],
  ] as [string, (p: Project & Record<string, unknown>) => void, string][])('refuses %s', (_name, mutate, message) => {
    expect(mutateCatalog(mutate)).toThrow(message);
  });

  it('allows the same layer id and the same label in two scenes', () => {
    const project = twoScenes();
    project.layers[0].id = 'layer-1';
    project.frameLabels = [{ frame: 0, name: 'start' }];
    (project.scenes as NonNullable<Project['scenes']>).entries[0].data!.frameLabels = [{ frame: 0, name: 'start' }];
    expect(() => validateProject(project)).not.toThrow();
  });
});
