// The system clipboard as the editor reaches it. In a browser that is the
// asynchronous clipboard. The desktop web view writes text and PNG images
// through it but refuses to read anything another program put there, and its
// paste events carry nothing of another program either; so on the desktop
// both directions, and what a paste event finds, go through the shell's GTK
// clipboard commands, which also carry the editor's marker type.
import { desktopHost, invokeHost } from './hostBridge';

/** One item of the clipboard: its types and the data of each. */
export interface ClipboardEntry {
  readonly types: readonly string[];
  getType(type: string): Promise<Blob>;
}

/** What the platform offers; an absent operation is not supported there. */
export interface ClipboardAccess {
  writeText?: (text: string) => Promise<void>;
  /** Starts writing one "image/png" item at once; the image may still be rendering. */
  writeImage?: (png: Promise<Blob>) => Promise<void>;
  readItems?: () => Promise<ClipboardEntry[]>;
  readText?: () => Promise<string>;
  /** Where paste events carry nothing of other programs: what the clipboard offers, the editor's marker included. */
  readContent?: () => Promise<HostClipboardContent>;
  /** Puts the editor's marker on the clipboard as a type of its own, for a later paste to recognise. */
  writeMarker?: (token: string) => Promise<void>;
}

/** The shell's answer to a clipboard read: the offered types and the parts the editor can take. */
export interface HostClipboardContent {
  types: string[];
  image?: { type: string; base64?: string; bytes: number };
  /** SVG another program offered as "image/svg+xml"; `svgBytes` alone when it was too large to send. */
  svg?: string;
  svgBytes?: number;
  text?: string;
  textBytes?: number;
  /** The text of the editor's marker type, when the clipboard offers it. */
  marker?: string;
}

function browserClipboard(): ClipboardAccess {
  const clipboard = globalThis.navigator?.clipboard;
  if (!clipboard) return {};
  const Item = (globalThis as { ClipboardItem?: typeof ClipboardItem }).ClipboardItem;
  return {
    writeText: clipboard.writeText ? (text) => clipboard.writeText(text) : undefined,
    writeImage: Item && clipboard.write ? (png) => clipboard.write([new Item({ 'image/png': png })]) : undefined,
    readItems: clipboard.read ? async () => (await clipboard.read()).map((item) => ({ types: item.types, getType: (type) => item.getType(type) })) : undefined,
    readText: clipboard.readText ? () => clipboard.readText() : undefined,
  };
}

function bytesOfBase64(base64: string): Uint8Array<ArrayBuffer> {
  const binary = atob(base64);
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i += 1) bytes[i] = binary.charCodeAt(i);
  return bytes;
}

function base64OfBytes(bytes: Uint8Array): string {
  let binary = '';
  for (let i = 0; i < bytes.length; i += 0x8000) binary += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
  return btoa(binary);
}

/** The one clipboard item a shell answer describes; parts the shell held back come as oversized placeholders. */
export function hostClipboardEntry(content: HostClipboardContent): ClipboardEntry {
  const types: string[] = [];
  if (content.svg !== undefined || content.svgBytes !== undefined) types.push('image/svg+xml');
  if (content.image) types.push(content.image.type);
  if (content.text !== undefined || content.textBytes !== undefined) types.push('text/plain');
  return {
    types,
    async getType(type) {
      if (content.image && type === content.image.type) {
        // An image the shell did not send is larger than any image the editor takes: a placeholder of its size.
        return content.image.base64 !== undefined
          ? new Blob([bytesOfBase64(content.image.base64)], { type })
          : new Blob([new Uint8Array(Math.min(content.image.bytes, 4_000_001))], { type });
      }
      if (type === 'image/svg+xml' && content.svg !== undefined) return new Blob([content.svg], { type });
      if (type === 'image/svg+xml' && content.svgBytes !== undefined) return new Blob([new Uint8Array(Math.min(content.svgBytes, 4_000_001))], { type });
      if (type === 'text/plain' && content.text !== undefined) return new Blob([content.text], { type });
      if (type === 'text/plain' && content.textBytes !== undefined) return new Blob([new Uint8Array(content.textBytes)], { type });
      throw new Error('The clipboard no longer offers that format.');
    },
  };
}

function desktopClipboard(): ClipboardAccess {
  const read = async () => (await invokeHost('plugin:clipboard|read')) as HostClipboardContent;
  return {
    writeText: async (text) => void (await invokeHost('plugin:clipboard|write', { text })),
    writeImage: async (png) => {
      const bytes = new Uint8Array(await (await png).arrayBuffer());
      await invokeHost('plugin:clipboard|write', { png: base64OfBytes(bytes) });
    },
    readItems: async () => {
      const content = await read();
      return content.types.length === 0 && !content.image && content.text === undefined ? [] : [hostClipboardEntry(content)];
    },
    readText: async () => (await read()).text ?? '',
    readContent: read,
    writeMarker: async (marker) => void (await invokeHost('plugin:clipboard|write', { marker })),
  };
}

/** The clipboard of the platform the editor runs on. */
export function platformClipboard(): ClipboardAccess {
  return desktopHost ? desktopClipboard() : browserClipboard();
}
