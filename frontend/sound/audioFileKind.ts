// Sound files of kinds the editor does not import, recognised by their first
// bytes: the refusal then names what the file is and what is taken instead of
// passing on a decoder's complaint about a header it was never meant to read.

const ACCEPTED = 'Import MP3, Ogg Opus or 16-bit PCM WAV.';

const ascii = (bytes: Uint8Array, at: number, text: string) => {
  if (at + text.length > bytes.length) return false;
  for (let index = 0; index < text.length; index += 1) if (bytes[at + index] !== text.charCodeAt(index)) return false;
  return true;
};

/** Where the audio begins after an ID3v2 tag (FLAC and AAC files may carry one too), or 0. */
function afterId3(bytes: Uint8Array): number {
  if (!ascii(bytes, 0, 'ID3') || bytes.length < 10 || bytes[6] >= 128 || bytes[7] >= 128 || bytes[8] >= 128 || bytes[9] >= 128) return 0;
  const size = (bytes[6] << 21) | (bytes[7] << 14) | (bytes[8] << 7) | bytes[9];
  return 10 + size + (bytes[3] === 4 && (bytes[5] & 0x10) !== 0 ? 10 : 0);
}

/** The codec named by the first packet of an Ogg stream, when it is not Opus. */
function oggCodec(bytes: Uint8Array): string | null {
  if (bytes.length < 27) return null;
  const packet = 27 + bytes[26];
  if (ascii(bytes, packet, '\x01vorbis')) return 'Ogg Vorbis';
  if (ascii(bytes, packet, '\x7fFLAC')) return 'Ogg FLAC';
  if (ascii(bytes, packet, 'Speex   ')) return 'Ogg Speex';
  return null;
}

/**
 * The kind of a sound file the editor does not import ("FLAC", "Ogg Vorbis",
 * …), or null for anything else: the accepted kinds, and files it cannot
 * name, are left to their own decoders and their sentences.
 */
export function unsupportedAudioKind(bytes: Uint8Array): string | null {
  if (ascii(bytes, 0, 'OggS')) return oggCodec(bytes);
  if (ascii(bytes, 4, 'ftyp')) return 'M4A (MPEG-4)';
  if (ascii(bytes, 0, 'FORM') && (ascii(bytes, 8, 'AIFF') || ascii(bytes, 8, 'AIFC'))) return 'AIFF';
  const start = afterId3(bytes);
  if (ascii(bytes, start, 'fLaC')) return 'FLAC';
  // An ADTS header: twelve sync bits and layer 0, which no MP3 frame has.
  if (start + 1 < bytes.length && bytes[start] === 0xff && (bytes[start + 1] & 0xf6) === 0xf0) return 'AAC';
  return null;
}

/** Refuses a sound file of a kind the editor does not import, naming it and the kinds it takes. */
export function refuseUnsupportedAudio(bytes: Uint8Array): void {
  const kind = unsupportedAudioKind(bytes);
  if (kind !== null) throw new Error(`This is ${kind} audio. ${ACCEPTED}`);
}
