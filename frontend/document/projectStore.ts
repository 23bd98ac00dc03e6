// The one way the editor touches a project folder: operations on
// project-relative paths of one folder, and the removal of what no kept
// manifest names any more, sent to the desktop host's
// `project_operation` or, in a browser, to the back end's "/api/projects".
import { desktopHost, invokeHost } from '../host/hostBridge';
import { hostCommands } from '../host/hostCommands';

export interface ProjectRequestFields {
  project?: string | null;
  source?: string | null;
  path?: string | null;
  content?: string | null;
  expected?: string | null;
  files?: unknown[] | null;
}

export interface CommitAnswer {
  warning: string | null;
}

export interface ProjectStore {
  readonly folder: string;
  read(path: string): Promise<string>;
  exists(path: string): Promise<boolean>;
  writeNew(path: string, content: string): Promise<true>;
  /** Desktop: the host's commit result; browser: nothing. */
  commit(path: string, content: string, expected: string | null): Promise<CommitAnswer | null | undefined>;
  /** Removes superseded revisions; the host or back end decides what is unused from the manifests on disk. */
  prune(): Promise<void>;
}

/** The transport; the browser tests' and benchmarks' pages use the same one. */
export const projectTransport = {
  desktop: desktopHost,
  fetch: (input: string, init: RequestInit): Promise<Response> => fetch(input, init),
};

// A host or back end that reports a failed system call as the system's text
// and " (os error N)" is answered with the sentence the desktop host uses.
const systemSentences: Record<string, string> = {
  '2': 'The file or folder no longer exists. It may have been moved, renamed or deleted.',
  '13': 'You do not have permission to change this file or folder. Choose a folder you can write to or change its permissions.',
  '17': 'A file or folder with this name already exists. Choose another name.',
  '20': 'A file has this name where a folder was expected.',
  '21': 'A folder has this name where a file was expected.',
  '28': 'The disk is full. Free some space, then try again.',
  '30': 'The folder is read-only. Choose a folder you can write to.',
  '36': 'The file name is too long. Choose a shorter name.',
  '40': 'The path leads through a symbolic link, which projects do not follow.',
};

/** The message in words: a system error text with its number becomes its sentence; any other message stays as it is. */
export function systemErrorSentence(message: string): string {
  const code = / \(os error (\d+)\)$/.exec(message);
  if (!code) return message;
  return systemSentences[code[1]] ?? `${message.slice(0, code.index).replace(/\.$/, '')}.`;
}

function hostMessage(error: unknown): Error {
  const message = error instanceof Error ? error.message : typeof error === 'string' ? error : String(error);
  const sentence = systemErrorSentence(message);
  if (error instanceof Error && sentence === message) return error;
  return new Error(sentence);
}

/** Sends {op, …fields}; answers the operation's result or throws the host's or back end's message, a system error text in words. */
export async function projectOperation(op: string, fields: ProjectRequestFields = {}): Promise<unknown> {
  const request = { op, ...fields };
  if (projectTransport.desktop) {
    try {
      return await invokeHost(hostCommands.projectOperation, { request });
    } catch (error) {
      throw hostMessage(error);
    }
  }
  const response = await projectTransport.fetch('/api/projects', {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify(request),
  });
  const body = (await response.json()) as { result?: unknown; error?: unknown };
  if (body !== null && typeof body === 'object' && body.error) throw hostMessage(String(body.error));
  return body?.result;
}

export function openProjectStore(folder: string): ProjectStore {
  return {
    folder,
    read: async (path) => (await projectOperation('read', { project: folder, path })) as string,
    exists: async (path) => (await projectOperation('exists', { project: folder, path })) as boolean,
    writeNew: async (path, content) => (await projectOperation('write', { project: folder, path, content })) as true,
    commit: async (path, content, expected) => {
      const answer = await projectOperation('commit', { project: folder, path, content, expected });
      return projectTransport.desktop ? (answer as CommitAnswer | null) : undefined;
    },
    prune: async () => {
      await projectOperation('prune', { project: folder });
    },
  };
}

/** The copies of replaced manifests that the folder keeps, as project-relative paths. */
export async function listManifestSnapshots(folder: string): Promise<string[]> {
  const answer = await projectOperation('listSnapshots', { project: folder });
  return Array.isArray(answer) ? answer.filter((path): path is string => typeof path === 'string') : [];
}
