// Frame labels and frame comments of a timeline as one edit each: saving a
// text replaces or adds the entry at a frame, saving none removes it. The
// lists stay sorted by frame, are re-validated, and an emptied list removes
// its field.
import type { Project } from '../document/records';
import { setFrameComment, setFrameLabel } from '../document/timelineRecords';

export type AnnotationKind = 'label' | 'comment';

export const COMMENT_LIMIT = 2000;

/** The current text at a frame, or none. */
export function annotationAt(project: Project, kind: AnnotationKind, frame: number): string | undefined {
  return kind === 'label'
    ? project.frameLabels?.find((entry) => entry.frame === frame)?.name
    : project.frameComments?.find((entry) => entry.frame === frame)?.text;
}

export interface AnnotationChange {
  project: Project;
  /** "Add", "Rename", "Edit" or "Remove", then " frame label" or " frame comment". */
  label: string;
}

/**
 * The document with the label or comment at `frame` set to text (null
 * removes it), and the undo label; nothing when the list stays as it was.
 * A label name is trimmed.
 */
export function changeFrameAnnotation(project: Project, kind: AnnotationKind, frame: number, text: string | null): AnnotationChange | undefined {
  const existed = annotationAt(project, kind, frame) !== undefined;
  const next: Project = { ...project };
  if (kind === 'label') {
    if (text !== null && text.trim() === '') throw new Error('Enter a frame label.');
    const labels = setFrameLabel(project.frameLabels, project.duration, frame, text);
    if (labels) next.frameLabels = labels;
    else delete next.frameLabels;
    if (JSON.stringify(labels ?? []) === JSON.stringify(project.frameLabels ?? [])) return undefined;
  } else {
    const comments = setFrameComment(project.frameComments, project.duration, frame, text);
    if (comments) next.frameComments = comments;
    else delete next.frameComments;
    if (JSON.stringify(comments ?? []) === JSON.stringify(project.frameComments ?? [])) return undefined;
  }
  const verb = text === null ? 'Remove' : !existed ? 'Add' : kind === 'label' ? 'Rename' : 'Edit';
  return { project: next, label: `${verb} frame ${kind}` };
}

/** The refusal when the timeline changed while the editor was open. */
export const annotationStale = (kind: AnnotationKind) => `The original timeline changed. Reopen the frame ${kind}.`;
