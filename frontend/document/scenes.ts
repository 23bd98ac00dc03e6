// Scenes: one open scene's timeline lives in the document's own fields; the
// other scenes keep theirs in the scene catalog.
import { isOwnDataField, isPlainArray, isPlainRecord } from '../base/plainData';
import {
  SCENE_TIMELINE_FIELDS,
  type Project,
  type SceneCatalog,
  type SceneEntry,
  type SceneTimeline,
} from './records';

const IMPLICIT_CATALOG: SceneCatalog = Object.freeze({
  activeId: 'main',
  entries: Object.freeze([Object.freeze({ id: 'main', name: 'Scene 1' })]) as unknown as SceneEntry[],
}) as SceneCatalog;

const timelineFields = new Set<string>(SCENE_TIMELINE_FIELDS);

export function sceneCatalogOf(project: Project): SceneCatalog {
  return project.scenes ?? IMPLICIT_CATALOG;
}

/** The scene timeline fields that the project has set, in their fixed order. */
export function sceneDataOf(project: Project): SceneTimeline {
  const data: Record<string, unknown> = {};
  const source = project as unknown as Record<string, unknown>;
  for (const field of SCENE_TIMELINE_FIELDS) {
    if (source[field] !== undefined) data[field] = source[field];
  }
  return data as SceneTimeline;
}

/** A shallow copy with every scene timeline field removed and the timeline's fields assigned. */
export function applySceneData(project: Project, timeline: SceneTimeline): Project {
  const copy: Record<string, unknown> = { ...project };
  for (const field of SCENE_TIMELINE_FIELDS) delete copy[field];
  Object.assign(copy, timeline);
  return copy as unknown as Project;
}

/** The project itself, then the data of every inactive scene. */
export function documentTimelines(project: Project): (Project | SceneTimeline)[] {
  const timelines: (Project | SceneTimeline)[] = [project];
  for (const entry of project.scenes?.entries ?? []) if (entry.data) timelines.push(entry.data);
  return timelines;
}

function isName(value: unknown): value is string {
  return typeof value === 'string' && value.length >= 1 && value.length <= 200;
}

function onlyDataFields(record: Record<string, unknown>, allowed: (key: string) => boolean): boolean {
  return Object.getOwnPropertyNames(record).every((key) => allowed(key) && isOwnDataField(record, key));
}

export function validateSceneCatalog(project: Record<string, unknown>): void {
  if (!Object.prototype.hasOwnProperty.call(project, 'scenes')) {
    // Schema 61 keeps its scenes in a catalog: the folder format has no other place for them.
    if (project.schemaVersion === 61) throw new Error('Schema 61 requires a scene catalog.');
    return;
  }
  if (!isOwnDataField(project, 'scenes') || project.schemaVersion !== 61) {
    throw new Error('Scene catalogs require schema 61.');
  }
  const catalog = project.scenes;
  if (!isPlainRecord(catalog)) throw new Error('Invalid scene data.');
  if (!onlyDataFields(catalog, (key) => key === 'activeId' || key === 'entries')) throw new Error('Invalid scene field.');
  const { activeId, entries } = catalog;
  if (typeof activeId !== 'string' || !isPlainArray(entries) || entries.length === 0) {
    throw new Error('Invalid scene catalog.');
  }
  const ids = new Set<string>();
  for (const entry of entries) {
    if (!isPlainRecord(entry)) throw new Error('Invalid scene data.');
    if (!onlyDataFields(entry, (key) => key === 'id' || key === 'name' || key === 'data')) {
      throw new Error('Invalid scene field.');
    }
    if (!isName(entry.id) || !isName(entry.name) || entry.name.trim() === '' || ids.has(entry.id)) {
      throw new Error('Invalid scene identity or name.');
    }
    ids.add(entry.id);
  }
  for (const entry of entries as Record<string, unknown>[]) {
    const hasData = Object.prototype.hasOwnProperty.call(entry, 'data');
    if (entry.id === activeId) {
      if (hasData) throw new Error('The open scene already owns the project timeline.');
      continue;
    }
    const data = entry.data;
    if (!isPlainRecord(data)) throw new Error('Invalid scene data.');
    if (!onlyDataFields(data, (key) => timelineFields.has(key))) throw new Error('Invalid scene field.');
  }
  if (!ids.has(activeId)) throw new Error('The open scene is missing.');
}

export type SceneAction =
  | { kind: 'add'; id: string; data: SceneTimeline }
  | { kind: 'open'; id: string }
  | { kind: 'delete'; id: string }
  | { kind: 'rename'; id: string; name: string }
  | { kind: 'move'; id: string; direction: -1 | 1 };

/** The changed project, the same project when nothing changes, or an error. */
export function applySceneAction(project: Project, action: SceneAction): Project {
  const catalog = sceneCatalogOf(project);
  const entries: SceneEntry[] = catalog.entries.map((entry) => ({ ...entry }));
  const index = entries.findIndex((entry) => entry.id === action.id);
  let activeId = catalog.activeId;
  if (action.kind === 'add') {
    if (index >= 0) throw new Error('Scene ID already exists.');
    const names = new Set(entries.map((entry) => entry.name));
    let number = entries.length + 1;
    while (names.has(`Scene ${number}`)) number += 1;
    entries.push({ id: action.id, name: `Scene ${number}`, data: action.data });
    activeId = action.id;
  } else {
    if (index < 0) throw new Error('Scene no longer exists.');
    switch (action.kind) {
      case 'open':
        if (action.id === activeId) return project;
        activeId = action.id;
        break;
      case 'delete':
        if (entries.length === 1) throw new Error('Keep at least one scene.');
        entries.splice(index, 1);
        if (action.id === activeId) activeId = entries[Math.min(index, entries.length - 1)].id;
        break;
      case 'rename': {
        const name = action.name.trim();
        if (name === '' || name.length > 200) throw new Error('Enter a scene name from 1 to 200 characters.');
        if (name === entries[index].name) return project;
        entries[index].name = name;
        break;
      }
      case 'move': {
        const other = index + action.direction;
        if (other < 0 || other >= entries.length) return project;
        [entries[index], entries[other]] = [entries[other], entries[index]];
        break;
      }
    }
  }
  let result: Project = project;
  if (activeId !== catalog.activeId) {
    const previous = entries.find((entry) => entry.id === catalog.activeId);
    if (previous) previous.data = sceneDataOf(project);
    const next = entries.find((entry) => entry.id === activeId) as SceneEntry;
    if (!next.data) throw new Error('The selected scene has no timeline.');
    const data = next.data;
    delete next.data;
    result = applySceneData(project, data);
  }
  return { ...result, schemaVersion: 61, scenes: { activeId, entries } };
}
