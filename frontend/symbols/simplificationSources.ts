// Where symbol simplification takes its artwork from while a symbol editor
// is open. The editors never hand over their live data: each source reader
// is read synchronously, its answer copied and proved detached, and every
// later step reads it again and compares; one difference poisons the
// context for good. The contexts answer the detached document the worker
// request is built on.
import { contentStamp, isPlainRecord } from '../base/plainData';
import { reentryGuard } from '../base/reentryGuard';
import { setLibraryLink, uniqueLibraryLinkName, moveLibraryItem } from '../document/library';
import type { Project, Shape, SymbolDefinition } from '../document/records';
import { BASE_LAYER_ID } from '../document/symbols';
import { validateProject } from '../document/validateProject';
import {
  checkDetached,
  checkLocation,
  readSymbolArtworkAt,
  resolveContext,
  writeSymbolArtworkAt,
  type SymbolLocation,
  type SymbolSimplifyAnswer,
} from '../geometry/symbolSimplification';
import { requestSymbolSimplify } from '../geometry/geometryRequests';

const STALE_SOURCE = 'Symbol simplification source is stale or reentered.';
const ANCESTRY_LIMIT = 32;

/** A copy made by structured cloning and proved to share no object with its source. */
function detachedCopy<T>(value: T): T {
  const copy = structuredClone(value);
  checkDetached(value, copy);
  return copy;
}

/**
 * Calls a reader once, refusing a call made while it runs, and checks that
 * its answer is a plain record with exactly the given fields.
 */
function guardedReader<T extends object>(reader: () => T, fields: readonly string[], reentered: string, missing: string): () => T {
  const reading = reentryGuard(reentered);
  return () => {
    const answer: unknown = reading(reader);
    if (answer instanceof Promise || !isPlainRecord(answer) || Object.keys(answer).length !== fields.length || !fields.every((field) => field in answer)) {
      throw new Error(missing);
    }
    return answer as T;
  };
}

/** Runs checks on a context that stays poisoned after its first failure. */
function poisonable(): <R>(step: () => R) => R {
  let poison: Error | undefined;
  return (step) => {
    if (poison) throw poison;
    try {
      return step();
    } catch (error) {
      poison = error instanceof Error ? error : new Error(String(error));
      throw poison;
    }
  };
}

// ------------------------------------------------------------- the resolver

export interface SimplifySource {
  project: Project;
  revision: number;
}

export interface ResolvedSimplification {
  readonly symbolId: string;
  readonly selected: readonly string[];
  readonly ancestry?: readonly string[];
  readonly location?: SymbolLocation;
}

export interface SimplifySourceResolver {
  resolve(symbolId: string, selected: readonly string[]): ResolvedSimplification;
  resolveIsolated(symbolId: string, ancestry: readonly string[], selected: readonly string[]): ResolvedSimplification;
  resolveFrame(symbolId: string, location: unknown, selected: readonly string[], ancestry?: readonly string[]): ResolvedSimplification;
  dispose(): void;
}

function distinctIds(value: unknown, min: number, max = Number.MAX_SAFE_INTEGER): value is string[] {
  return (
    Array.isArray(value) &&
    value.length >= min &&
    value.length <= max &&
    value.every((id) => typeof id === 'string' && id !== '') &&
    new Set(value).size === value.length
  );
}

/**
 * Resolves selections of symbol artwork against one detached snapshot of
 * the source's validated project; a later read that differs refuses.
 */
export function resolveSimplifySource(reader: () => SimplifySource): SimplifySourceResolver {
  const read = guardedReader(reader, ['project', 'revision'], STALE_SOURCE, 'Choose original symbol artwork and a valid revision.');
  const first = read();
  if (!Number.isSafeInteger(first.revision) || first.revision < 0) throw new Error('Choose original symbol artwork and a valid revision.');
  validateProject(first.project);
  const snapshot = detachedCopy(first.project);
  const stamp = contentStamp(snapshot);
  let disposed = false;
  let running = false;

  const run = (step: () => ResolvedSimplification): ResolvedSimplification => {
    if (disposed || running) throw new Error(STALE_SOURCE);
    running = true;
    try {
      const now = read();
      if (now.project !== first.project || now.revision !== first.revision || contentStamp(now.project) !== stamp || contentStamp(snapshot) !== stamp) {
        throw new Error('Original symbol library or revision changed.');
      }
      return Object.freeze(step());
    } finally {
      running = false;
    }
  };
  const units = (symbolId: string, selected: readonly string[], extra: { ancestry?: readonly string[]; location?: SymbolLocation }) =>
    resolveContext(snapshot, { project: snapshot, symbolId, selected: [...selected], ...(extra.ancestry ? { ancestry: [...extra.ancestry] } : {}), ...(extra.location ? { location: extra.location } : {}) }).selected;

  return {
    resolve: (symbolId, selected) =>
      run(() => {
        if (!distinctIds(selected, 1)) throw new Error('Choose distinct original symbol artwork identities.');
        return { symbolId, selected: Object.freeze(units(symbolId, selected, {})) };
      }),
    resolveIsolated: (symbolId, ancestry, selected) =>
      run(() => {
        if (!distinctIds(ancestry, 1, ANCESTRY_LIMIT) || !distinctIds(selected, 1)) throw new Error('Choose original isolated ancestry and distinct artwork identities.');
        return { symbolId, ancestry: Object.freeze([...ancestry]), selected: Object.freeze(units(symbolId, selected, { ancestry })) };
      }),
    resolveFrame: (symbolId, location, selected, ancestry) =>
      run(() => {
        if (!distinctIds(selected, 1) || (ancestry !== undefined && !distinctIds(ancestry, 1, ANCESTRY_LIMIT))) {
          throw new Error('Choose distinct original frame artwork and ancestry.');
        }
        const checked = checkLocation(location);
        const resolved: ResolvedSimplification = {
          symbolId,
          location: Object.freeze({ ...checked }),
          selected: Object.freeze(units(symbolId, selected, { ancestry, location: checked })),
        };
        return ancestry ? { ...resolved, ancestry: Object.freeze([...ancestry]) } : resolved;
      }),
    dispose: () => {
      disposed = true;
    },
  };
}

// -------------------------------------------------------------- the contexts

/** What a context hands to the request: the detached document with the edited artwork written in. */
export interface SimplifyContext {
  readonly project: Project;
  readonly location?: SymbolLocation;
  /** Reads the source again and throws when it or the prepared document changed. */
  validate(): void;
}

export interface FrameSimplifyContext extends SimplifyContext {
  readonly location: SymbolLocation;
  /** The artwork at the location of a document the worker returned, as a detached copy. */
  extract(returned: unknown): Shape[];
}

/** The editor state every context compares: its objects by identity, its data by stamp. */
interface EditorSource {
  project: Project;
  history: unknown;
  session: unknown;
  revision: number;
  context: string;
  eligible: boolean;
  artwork: Shape[];
}

function sameEditorSource(a: EditorSource, b: EditorSource, stamps: { project: string; artwork: string }): boolean {
  return (
    a.project === b.project &&
    a.history === b.history &&
    a.session === b.session &&
    a.revision === b.revision &&
    a.context === b.context &&
    b.eligible === true &&
    a.artwork === b.artwork &&
    contentStamp(b.project) === stamps.project &&
    contentStamp(b.artwork) === stamps.artwork
  );
}

/** A prepared document that `validate` proves unchanged. */
function preparedContext(
  read: () => EditorSource,
  first: EditorSource,
  prepared: Project,
  sameSource: (now: EditorSource) => boolean,
  messages: { source: string; prepared: string },
): { project: Project; validate: () => void } {
  const stamps = { project: contentStamp(first.project), artwork: contentStamp(first.artwork) };
  const preparedStamp = contentStamp(prepared);
  const guard = poisonable();
  return {
    project: prepared,
    validate: () =>
      guard(() => {
        const now = read();
        if (!sameEditorSource(first, now, stamps) || !sameSource(now)) throw new Error(messages.source);
        if (contentStamp(prepared) !== preparedStamp) throw new Error(messages.prepared);
      }),
  };
}

export interface LibrarySource extends EditorSource {
  symbolId: string;
}

const LIBRARY_FIELDS = ['project', 'history', 'session', 'revision', 'symbolId', 'context', 'eligible', 'artwork'];

/** A static library symbol's edited artwork written into a detached copy of the document. */
export function librarySimplifyContext(reader: () => LibrarySource): SimplifyContext {
  const read = guardedReader(reader, LIBRARY_FIELDS, 'Library simplification context reentered.', 'Original Library context requires data fields.');
  const first = read();
  const symbol = first.project.symbols?.find((candidate) => candidate.id === first.symbolId);
  if (first.eligible !== true || !symbol || symbol.timeline !== undefined || symbol.buttonStates !== undefined) throw new Error('Choose an existing static Library symbol.');
  const prepared = detachedCopy(first.project);
  const artwork = detachedCopy(first.artwork);
  prepared.symbols = prepared.symbols!.map((candidate) => (candidate.id === first.symbolId ? { ...candidate, shapes: artwork } : candidate));
  validateProject(prepared);
  return Object.freeze(
    preparedContext(read, first, prepared, (now) => (now as LibrarySource).symbolId === first.symbolId, {
      source: 'Original Library source changed. Cancel and reopen the symbol.',
      prepared: 'Prepared Library input changed.',
    }),
  );
}

export interface FrameSource extends EditorSource {
  definition: SymbolDefinition;
  location: SymbolLocation;
}

const FRAME_FIELDS = ['project', 'definition', 'history', 'session', 'revision', 'location', 'context', 'eligible', 'artwork'];

/** A stored key of a timeline or button symbol, edited in its draft definition, written into a detached copy of the document. */
export function frameSimplifyContext(reader: () => FrameSource): FrameSimplifyContext {
  const read = guardedReader(reader, FRAME_FIELDS, 'Original symbol-frame context reentered.', 'Frame context requires original data fields.');
  const first = read();
  if (first.eligible !== true || !first.project.symbols?.some((candidate) => candidate.id === first.definition?.id)) throw new Error('Choose an existing Library definition.');
  const location = checkLocation(first.location);
  const prepared = detachedCopy(first.project);
  const definition = detachedCopy(first.definition);
  const artwork = detachedCopy(first.artwork);
  checkDetached(first.project, definition);
  const written = writeSymbolArtworkAt(definition, artwork, location);
  prepared.symbols = prepared.symbols!.map((candidate) => (candidate.id === written.id ? written : candidate));
  validateProject(prepared);
  const definitionStamp = contentStamp(first.definition);
  const base = preparedContext(
    read,
    first,
    prepared,
    (now) => {
      const frame = now as FrameSource;
      return frame.definition === first.definition && contentStamp(frame.definition) === definitionStamp && contentStamp(frame.location) === contentStamp(location);
    },
    { source: 'Original symbol frame/source/history changed. Cancel and reopen frame editing.', prepared: 'Prepared frame input changed.' },
  );
  const restoredStamp = contentStamp(prepared);
  return Object.freeze({
    ...base,
    location,
    extract: (returned: unknown) => {
      const project = validateProject(structuredClone(returned));
      const symbol = project.symbols?.find((candidate) => candidate.id === written.id);
      if (!symbol) throw new Error('Original frame definition disappeared.');
      const preparedArtwork = readSymbolArtworkAt(written, location);
      const restored = { ...project, symbols: project.symbols!.map((candidate) => (candidate === symbol ? writeSymbolArtworkAt(candidate, preparedArtwork, location) : candidate)) };
      if (contentStamp(restored) !== restoredStamp) throw new Error('Unrelated frame project data changed.');
      const artworkAt = readSymbolArtworkAt(symbol, location);
      const copy = detachedCopy(artworkAt);
      if (contentStamp(copy) !== contentStamp(readSymbolArtworkAt(symbol, location))) throw new Error('Returned frame data changed after admission.');
      return copy;
    },
  });
}

export interface NewSymbolSource extends EditorSource {
  definition: SymbolDefinition;
  folder: string;
}

const NEW_SYMBOL_FIELDS = ['project', 'definition', 'history', 'session', 'revision', 'folder', 'context', 'eligible', 'artwork'];
const NEW_SYMBOL_CHANGED = 'Original project or pending symbol changed. Cancel and recreate the symbol.';

/** A blank unpublished draft: static, or a movie clip or button whose timeline holds nothing yet. */
function checkBlankDraft(definition: SymbolDefinition): void {
  const staticDraft = definition.timeline === undefined && definition.buttonStates === undefined;
  if (!Array.isArray(definition.shapes) || definition.shapes.length > 0) throw new Error('Choose the original unpublished static-symbol draft.');
  if (staticDraft) return;
  const timeline = definition.timeline;
  const movie = definition.defaultPlayback === 'movie';
  if (
    !timeline ||
    (!movie && definition.buttonStates === undefined) ||
    timeline.keys.length > 0 ||
    (timeline.layers?.length ?? 0) > 0 ||
    (timeline.motionSpans?.length ?? 0) > 0
  ) {
    throw new Error('Choose the original blank unpublished movie/button initial frame.');
  }
}

/**
 * The document with a new symbol draft published: the draft with its
 * initial artwork, filed in the folder (the root when empty) with a link
 * name made from its name; validated. Movie clips and buttons take the
 * artwork as their base layer's first key.
 */
export function newSymbolDocument(project: Project, draft: SymbolDefinition, artwork: readonly Shape[], folder: string): Project {
  const document = structuredClone(project);
  if ((document.symbols ?? []).some((symbol) => symbol.id === draft.id)) throw new Error('The pending symbol identity already exists.');
  document.symbols = [...(document.symbols ?? []), { ...structuredClone(draft), shapes: structuredClone([...artwork]) }];
  setLibraryLink(document, 'symbol', draft.id, uniqueLibraryLinkName(document, draft.name));
  if (folder !== '') moveLibraryItem(document, 'symbol', draft.id, folder);
  return validateProject(document);
}

/** The initial artwork of a symbol not yet in the library, published into a detached copy of the document. */
export function newSymbolSimplifyContext(reader: () => NewSymbolSource): SimplifyContext {
  const read = guardedReader(reader, NEW_SYMBOL_FIELDS, 'New symbol source reentered.', 'Original new-symbol context requires data fields.');
  const first = read();
  if (!Array.isArray(first.artwork) || first.artwork.length === 0) throw new Error('Add initial symbol artwork before continuing.');
  if (first.eligible !== true) throw new Error(NEW_SYMBOL_CHANGED);
  checkBlankDraft(first.definition);
  const prepared = newSymbolDocument(detachedCopy(first.project), detachedCopy(first.definition), detachedCopy(first.artwork), first.folder);
  checkDetached(first.project, prepared);
  const definitionStamp = contentStamp(first.definition);
  const staticDraft = first.definition.timeline === undefined && first.definition.buttonStates === undefined;
  const base = preparedContext(
    read,
    first,
    prepared,
    (now) => {
      const source = now as NewSymbolSource;
      return source.definition === first.definition && contentStamp(source.definition) === definitionStamp && source.folder === first.folder;
    },
    { source: NEW_SYMBOL_CHANGED, prepared: NEW_SYMBOL_CHANGED },
  );
  return Object.freeze(staticDraft ? base : { ...base, location: Object.freeze({ layerId: BASE_LAYER_ID, frame: 0 }) });
}

export interface IsolatedSource {
  /** The isolated group editor's artwork (the group's members, their group paths below the group). */
  artwork: Shape[];
  /** The enclosing editor's artwork the group was opened from. */
  source: Shape[];
  session: unknown;
  past: unknown;
  future: unknown;
  symbolId: string;
  group: string;
  selected: string[];
  revision: number;
  context: string;
  eligible: boolean;
  /** The enclosing editor: its ancestry, and a synchronous admission of merged artwork into its own context. */
  enclosing: { ancestry: readonly string[]; admit(artwork: Shape[]): SimplifyContext };
}

const ISOLATED_FIELDS = ['artwork', 'source', 'session', 'past', 'future', 'symbolId', 'group', 'selected', 'revision', 'context', 'eligible', 'enclosing'];
const ISOLATED_CHANGED = 'Original isolated artwork or context changed. Cancel and reopen the group.';

/** The isolated editor's artwork merged back into the enclosing artwork, under the group path. */
function mergeIsolated(source: readonly Shape[], group: string, artwork: readonly Shape[]): Shape[] {
  const first = source.findIndex((shape) => shape.groups?.[0] === group);
  const others = source.filter((shape) => shape.groups?.[0] !== group);
  const members = artwork.map((shape) => ({ ...shape, groups: [group, ...(shape.groups ?? [])] }));
  const at = source.slice(0, first).filter((shape) => shape.groups?.[0] !== group).length;
  return [...others.slice(0, at), ...members, ...others.slice(at)];
}

/**
 * A group isolated inside a symbol's artwork editor: the enclosing editor's
 * context admits the merged artwork, and the request's ancestry is the
 * enclosing ancestry plus this group.
 */
export function isolatedSimplifyContext(reader: () => IsolatedSource): SimplifyContext & { readonly ancestry: readonly string[] } {
  const read = guardedReader(reader, ISOLATED_FIELDS, 'Original isolated artwork or context changed. Cancel and reopen the group.', 'Choose the original isolated static-symbol group.');
  const first = read();
  if (first.eligible !== true || !first.source.some((shape) => shape.groups?.[0] === first.group)) throw new Error('Choose the original isolated static-symbol group.');
  const ancestry = [...first.enclosing.ancestry, first.group];
  if (!distinctIds(ancestry, 1, ANCESTRY_LIMIT)) throw new Error('Invalid original isolation ancestry.');
  const members = first.source.filter((shape) => shape.groups?.[0] === first.group).map((shape) => shape.id);
  if (contentStamp(members) !== contentStamp(first.artwork.map((shape) => shape.id))) throw new Error('Original isolated membership changed.');
  const admitted = first.enclosing.admit(mergeIsolated(detachedCopy(first.source), first.group, detachedCopy(first.artwork)));
  if (admitted instanceof Promise) throw new Error('Isolated enclosing admission must be synchronous.');
  const symbol = admitted.project.symbols?.find((candidate) => candidate.id === first.symbolId);
  const isStatic = symbol !== undefined && symbol.timeline === undefined && symbol.buttonStates === undefined;
  if (!isStatic && admitted.location === undefined) throw new Error('Choose original static Library or owned frame artwork.');
  const stamps = { artwork: contentStamp(first.artwork), source: contentStamp(first.source) };
  const guard = poisonable();
  const same = (now: IsolatedSource) =>
    now.artwork === first.artwork &&
    now.source === first.source &&
    now.session === first.session &&
    now.past === first.past &&
    now.future === first.future &&
    now.symbolId === first.symbolId &&
    now.group === first.group &&
    now.revision === first.revision &&
    now.context === first.context &&
    now.eligible === true &&
    contentStamp(now.selected) === contentStamp(first.selected) &&
    contentStamp(now.artwork) === stamps.artwork &&
    contentStamp(now.source) === stamps.source;
  const context = {
    project: admitted.project,
    ancestry: Object.freeze(ancestry),
    validate: () =>
      guard(() => {
        if (!same(read())) throw new Error(ISOLATED_CHANGED);
        try {
          admitted.validate();
        } catch {
          throw new Error('Parent isolation boundary changed.');
        }
      }),
  };
  return Object.freeze(admitted.location ? { ...context, location: admitted.location } : context);
}

// ------------------------------------------------------------- the request

export const SIMPLIFICATION_CANCELLED = 'Symbol source or selection changed. Simplification cancelled.';
export const NO_REMOVABLE_VERTICES = 'No removable vertices in this selection.';

/**
 * Simplifies the selected units of the context's artwork in the geometry
 * worker; the context is proved unchanged before the request and again
 * when the checked answer arrives, else the run is cancelled.
 */
export async function simplifyInContext(
  context: SimplifyContext & { readonly ancestry?: readonly string[] },
  symbolId: string,
  selected: readonly string[],
  signal?: AbortSignal,
): Promise<SymbolSimplifyAnswer> {
  context.validate();
  const request = {
    project: context.project,
    symbolId,
    selected: [...selected],
    ...(context.ancestry ? { ancestry: [...context.ancestry] } : {}),
    ...(context.location ? { location: { ...context.location } } : {}),
  };
  const answer = await requestSymbolSimplify(request, signal);
  try {
    context.validate();
  } catch {
    throw new Error(SIMPLIFICATION_CANCELLED);
  }
  return answer;
}
