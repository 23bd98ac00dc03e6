// What FFmpeg is given for a range of the timeline: the exact frame rate as a
// fraction, the job manifest (frames, numbering, size, sound samples and the
// argument tokens of an example encode), the read-me of an input bundle, and
// the desktop output formats with their texts.
import type { Project } from '../document/records';
import { audioSampleRange } from '../sound/timelineMix';
import type { FfmpegDesktopFormat, FfmpegVideoPlan } from '../host/ffmpegHost';
import { rasterSize } from './exportMedia';
import type { FrameRange } from './frameRaster';

export interface FfmpegFormatEntry {
  value: FfmpegDesktopFormat;
  option: string;
  /** How messages name the output. */
  label: string;
  /** How "Saving the complete … file…" names it. */
  saving: string;
  note?: string;
}

export const FFMPEG_DESKTOP_FORMATS: readonly FfmpegFormatEntry[] = [
  { value: 'matroska', option: 'Lossless Matroska (.mkv)', label: 'lossless Matroska', saving: 'Matroska' },
  { value: 'quickTime', option: 'QuickTime Animation (.mov)', label: 'lossless QuickTime MOV', saving: 'QuickTime MOV' },
  { value: 'avi', option: 'Lossless AVI (.avi)', label: 'lossless AVI', saving: 'AVI' },
  {
    value: 'mpeg',
    option: 'MPEG-2 (.mpg)',
    label: 'MPEG-2',
    saving: 'MPEG-2',
    note: 'MPEG-2 fills transparent areas with white. Use even output dimensions and a standard MPEG-2 frame rate.',
  },
  {
    value: 'hevc',
    option: 'HEVC / H.265 (.mp4)',
    label: 'HEVC MP4',
    saving: 'HEVC MP4',
    note: 'HEVC fills transparent areas with white. It requires FFmpeg with libx265, plus PCM in MP4 support if you include audio.',
  },
];

export const ffmpegFormatEntry = (format: FfmpegDesktopFormat): FfmpegFormatEntry => {
  const entry = FFMPEG_DESKTOP_FORMATS.find((candidate) => candidate.value === format);
  if (!entry) throw new Error('The desktop output format changed. Retry export.');
  return entry;
};

const INT32_MAX = 2_147_483_647;
const INT32_MAX_BIG = BigInt(INT32_MAX);

const gcd = (a: bigint, b: bigint): bigint => {
  while (b !== 0n) [a, b] = [b, a % b];
  return a;
};

/**
 * The fps as the exact fraction its shortest decimal text states (29.97 is
 * 2997/100), reduced; refused when either part exceeds a signed 32-bit integer.
 */
export function ffmpegFrameRate(fps: number): { numerator: number; denominator: number } {
  if (typeof fps !== 'number' || !Number.isFinite(fps) || fps <= 0) throw new Error('Invalid FFmpeg frame rate.');
  const [mantissa, exponentText = '0'] = String(fps).split('e');
  const [whole, fraction = ''] = mantissa.split('.');
  const exponent = Number(exponentText) - fraction.length;
  let numerator = BigInt(whole + fraction);
  let denominator = 1n;
  if (exponent >= 0) numerator *= 10n ** BigInt(exponent);
  else denominator = 10n ** BigInt(-exponent);
  const divisor = gcd(numerator, denominator);
  numerator /= divisor;
  denominator /= divisor;
  if (numerator > INT32_MAX_BIG || denominator > INT32_MAX_BIG) throw new Error('Source frame rate cannot be represented exactly by FFmpeg.');
  return { numerator: Number(numerator), denominator: Number(denominator) };
}

/** The most frames a bundle holds: the ZIP's 65,535 entries less the manifest, the read-me and the WAV. */
export const ffmpegFrameLimit = (withSound: boolean): number => (withSound ? 65_531 : 65_532);

/** The frames' part of the manifest: what the host reads, and where they come from in the document. */
export interface FfmpegBundleVideo extends FfmpegVideoPlan {
  sourceStartFrame: number;
  sourceEndFrameExclusive: number;
  timelineFrames: number;
  sourceWidth: number;
  sourceHeight: number;
  scale: number;
  background: string;
}

export interface FfmpegBundleAudio {
  file: 'audio.wav';
  format: 'pcm_s16le';
  sampleRate: 48000;
  start: number;
  end: number;
}

export interface FfmpegBundlePlan {
  version: 1;
  kind: 'tavrin-ffmpeg-inputs';
  video: FfmpegBundleVideo;
  audio: FfmpegBundleAudio | null;
  executable: 'ffmpeg';
  inputArguments: string[];
  suggestedArguments: string[];
  output: 'output.mkv';
  references: string[];
  notice: string;
}

export const FFMPEG_SAMPLE_RATE = 48_000;

const NOTICE = 'Extract to an empty folder. Nothing runs automatically. The Matroska example needs FFmpeg with FFV1 and PCM audio support.';
const REFERENCES = ['https://ffmpeg.org/ffmpeg-formats.html#image2-1', 'https://ffmpeg.org/ffmpeg.html#Stream-selection'];

/** The manifest of the frames [start, end] of the document at a scale, with or without its mixed sound. */
export function ffmpegBundlePlan(project: Project, range: FrameRange, scale: number, transparent: boolean, withSound: boolean): FfmpegBundlePlan {
  const { duration } = project;
  const { start, end } = range ?? ({} as Partial<FrameRange>);
  if (
    !Number.isSafeInteger(duration) || duration < 1 ||
    !Number.isSafeInteger(start) || !Number.isSafeInteger(end) || start! < 0 || start! > end! || end! >= duration || end! + 1 > INT32_MAX ||
    typeof transparent !== 'boolean' || typeof withSound !== 'boolean'
  ) {
    throw new Error('Invalid FFmpeg bundle range or flags.');
  }
  const frameCount = end! - start! + 1;
  if (frameCount > ffmpegFrameLimit(withSound)) throw new Error('FFmpeg bundle exceeds the existing ZIP entry limit.');
  const frameRate = ffmpegFrameRate(project.fps);
  const { width, height } = rasterSize(project, scale);
  const firstNumber = start! + 1;
  const video: FfmpegBundleVideo = {
    pattern: 'frame-%06d.png',
    firstNumber,
    frameCount,
    width,
    height,
    frameRate,
    sourceStartFrame: start!,
    sourceEndFrameExclusive: end! + 1,
    timelineFrames: duration,
    sourceWidth: project.width,
    sourceHeight: project.height,
    scale,
    background: transparent ? 'transparent' : project.background,
    buttons: 'Up',
  };
  const audio: FfmpegBundleAudio | null = withSound
    ? { file: 'audio.wav', format: 'pcm_s16le', sampleRate: FFMPEG_SAMPLE_RATE, ...audioSampleRange(start!, end! + 1, project.fps, FFMPEG_SAMPLE_RATE) }
    : null;
  const inputArguments = [
    '-framerate', `${frameRate.numerator}/${frameRate.denominator}`,
    '-pattern_type', 'sequence',
    '-start_number', String(firstNumber),
    '-start_number_range', '1',
    '-i', 'frame-%06d.png',
    ...(audio ? ['-i', 'audio.wav'] : []),
  ];
  const suggestedArguments = [
    '-hide_banner', '-n',
    ...inputArguments,
    '-map', '0:v:0',
    ...(audio ? ['-map', '1:a:0'] : []),
    '-frames:v', String(frameCount),
    '-c:v', 'ffv1', '-pix_fmt', 'bgra',
    ...(audio ? ['-c:a', 'pcm_s16le'] : []),
    'output.mkv',
  ];
  return {
    version: 1,
    kind: 'tavrin-ffmpeg-inputs',
    video,
    audio,
    executable: 'ffmpeg',
    inputArguments,
    suggestedArguments,
    output: 'output.mkv',
    references: [...REFERENCES],
    notice: NOTICE,
  };
}

/** An argument as typed in a terminal: bare when made of safe characters only, else as a JSON string. */
const shellToken = (token: string) => (/^[A-Za-z0-9_./:%=-]+$/.test(token) ? token : JSON.stringify(token));

/** The bundle's README.txt. */
export function ffmpegReadme(plan: Pick<FfmpegBundlePlan, 'notice' | 'suggestedArguments'>): string {
  return [
    'Tavrin Animator FFmpeg input bundle',
    '',
    plan.notice,
    '',
    'Run from the extracted folder with FFmpeg installed. ffmpeg.json lists separate argument tokens for an encoder integration.',
    '',
    'Example (interactive terminal, not a batch file):',
    `ffmpeg ${plan.suggestedArguments.map(shellToken).join(' ')}`,
    '',
    'PNG files are exact integer timeline samples. Audio starts at the nearest absolute 48 kHz sample boundary for the first selected frame; ffmpeg.json records original start/end samples. No authored script source is included or executed.',
    '',
  ].join('\n');
}

/** The channels a mix of the document's sound gets: two when any sound its clips play is stereo, else one. */
export function projectSoundChannels(project: Project): 1 | 2 {
  const used = new Set((project.audioClips ?? []).map((clip) => clip.assetId));
  return project.assets.some((asset) => used.has(asset.id) && asset.audio?.channels === 2) ? 2 : 1;
}
