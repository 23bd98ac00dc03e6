// SVG paint values as the editable import takes them: plain sRGB colours
// (hexadecimal, rgb(), hsl() and the CSS colour keywords), "none" and
// "currentColor"; paint servers, variables and other colour spaces refused.

export interface SvgColor {
  /** "#" and six lower-case hexadecimal digits. */
  hex: string;
  alpha: number;
}

export type SvgPaint = SvgColor | 'none' | 'currentColor';

const KEYWORDS =
  'aliceblue:f0f8ff antiquewhite:faebd7 aqua:00ffff aquamarine:7fffd4 azure:f0ffff beige:f5f5dc bisque:ffe4c4 black:000000 ' +
  'blanchedalmond:ffebcd blue:0000ff blueviolet:8a2be2 brown:a52a2a burlywood:deb887 cadetblue:5f9ea0 chartreuse:7fff00 ' +
  'chocolate:d2691e coral:ff7f50 cornflowerblue:6495ed cornsilk:fff8dc crimson:dc143c cyan:00ffff darkblue:00008b ' +
  'darkcyan:008b8b darkgoldenrod:b8860b darkgray:a9a9a9 darkgreen:006400 darkgrey:a9a9a9 darkkhaki:bdb76b ' +
  'darkmagenta:8b008b darkolivegreen:556b2f darkorange:ff8c00 darkorchid:9932cc darkred:8b0000 darksalmon:e9967a ' +
  'darkseagreen:8fbc8f darkslateblue:483d8b darkslategray:2f4f4f darkslategrey:2f4f4f darkturquoise:00ced1 ' +
  'darkviolet:9400d3 deeppink:ff1493 deepskyblue:00bfff dimgray:696969 dimgrey:696969 dodgerblue:1e90ff ' +
  'firebrick:b22222 floralwhite:fffaf0 forestgreen:228b22 fuchsia:ff00ff gainsboro:dcdcdc ghostwhite:f8f8ff gold:ffd700 ' +
  'goldenrod:daa520 gray:808080 green:008000 greenyellow:adff2f grey:808080 honeydew:f0fff0 hotpink:ff69b4 ' +
  'indianred:cd5c5c indigo:4b0082 ivory:fffff0 khaki:f0e68c lavender:e6e6fa lavenderblush:fff0f5 lawngreen:7cfc00 ' +
  'lemonchiffon:fffacd lightblue:add8e6 lightcoral:f08080 lightcyan:e0ffff lightgoldenrodyellow:fafad2 lightgray:d3d3d3 ' +
  'lightgreen:90ee90 lightgrey:d3d3d3 lightpink:ffb6c1 lightsalmon:ffa07a lightseagreen:20b2aa lightskyblue:87cefa ' +
  'lightslategray:778899 lightslategrey:778899 lightsteelblue:b0c4de lightyellow:ffffe0 lime:00ff00 limegreen:32cd32 ' +
  'linen:faf0e6 magenta:ff00ff maroon:800000 mediumaquamarine:66cdaa mediumblue:0000cd mediumorchid:ba55d3 ' +
  'mediumpurple:9370db mediumseagreen:3cb371 mediumslateblue:7b68ee mediumspringgreen:00fa9a mediumturquoise:48d1cc ' +
  'mediumvioletred:c71585 midnightblue:191970 mintcream:f5fffa mistyrose:ffe4e1 moccasin:ffe4b5 navajowhite:ffdead ' +
  'navy:000080 oldlace:fdf5e6 olive:808000 olivedrab:6b8e23 orange:ffa500 orangered:ff4500 orchid:da70d6 ' +
  'palegoldenrod:eee8aa palegreen:98fb98 paleturquoise:afeeee palevioletred:db7093 papayawhip:ffefd5 peachpuff:ffdab9 ' +
  'peru:cd853f pink:ffc0cb plum:dda0dd powderblue:b0e0e6 purple:800080 rebeccapurple:663399 red:ff0000 ' +
  'rosybrown:bc8f8f royalblue:4169e1 saddlebrown:8b4513 salmon:fa8072 sandybrown:f4a460 seagreen:2e8b57 ' +
  'seashell:fff5ee sienna:a0522d silver:c0c0c0 skyblue:87ceeb slateblue:6a5acd slategray:708090 slategrey:708090 ' +
  'snow:fffafa springgreen:00ff7f steelblue:4682b4 tan:d2b48c teal:008080 thistle:d8bfd8 tomato:ff6347 ' +
  'turquoise:40e0d0 violet:ee82ee wheat:f5deb3 white:ffffff whitesmoke:f5f5f5 yellow:ffff00 yellowgreen:9acd32';

const keywords = new Map(KEYWORDS.split(' ').map((entry) => entry.split(':') as [string, string]));

const unsupportedPaint = (value: string) => new Error(`Unsupported SVG paint: ${value}.`);
const clamp = (value: number, low: number, high: number) => Math.min(high, Math.max(low, value));
const hex2 = (value: number) => Math.round(clamp(value, 0, 255)).toString(16).padStart(2, '0');

function fromHex(digits: string): SvgColor | undefined {
  if (!/^[0-9a-fA-F]+$/.test(digits)) return undefined;
  const lower = digits.toLowerCase();
  if (lower.length === 3 || lower.length === 4) {
    const full = [...lower].map((digit) => digit + digit).join('');
    return fromHex(full);
  }
  if (lower.length === 6) return { hex: `#${lower}`, alpha: 1 };
  if (lower.length === 8) return { hex: `#${lower.slice(0, 6)}`, alpha: parseInt(lower.slice(6), 16) / 255 };
  return undefined;
}

const NUMBER = /^[+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?$/;

/** A channel number or percentage of the given full scale. */
function channel(text: string, scale: number): number | undefined {
  const percent = text.endsWith('%');
  const body = percent ? text.slice(0, -1) : text;
  if (!NUMBER.test(body)) return undefined;
  const value = Number(body);
  return percent ? (value / 100) * scale : value;
}

function functionArguments(body: string): string[] {
  const slash = body.split('/');
  if (slash.length > 2) return [];
  const main = slash[0].trim().split(/\s*,\s*|\s+/).filter((part) => part !== '');
  return slash.length === 2 ? [...main, slash[1].trim()] : main;
}

function hueToRgb(p: number, q: number, t: number): number {
  const h = t < 0 ? t + 1 : t > 1 ? t - 1 : t;
  if (h < 1 / 6) return p + (q - p) * 6 * h;
  if (h < 1 / 2) return q;
  if (h < 2 / 3) return p + (q - p) * (2 / 3 - h) * 6;
  return p;
}

function functional(name: string, body: string, original: string): SvgColor {
  const parts = functionArguments(body);
  if (parts.length !== 3 && parts.length !== 4) throw unsupportedPaint(original);
  const alpha = parts.length === 4 ? channel(parts[3], 1) : 1;
  if (alpha === undefined) throw unsupportedPaint(original);
  if (name === 'rgb' || name === 'rgba') {
    const rgb = parts.slice(0, 3).map((part) => channel(part, 255));
    if (rgb.some((value) => value === undefined)) throw unsupportedPaint(original);
    return { hex: `#${rgb.map((value) => hex2(value!)).join('')}`, alpha: clamp(alpha, 0, 1) };
  }
  const hue = parts[0].endsWith('deg') ? channel(parts[0].slice(0, -3), 1) : channel(parts[0], 1);
  const saturation = channel(parts[1], 1);
  const lightness = channel(parts[2], 1);
  if (hue === undefined || saturation === undefined || lightness === undefined || !parts[1].endsWith('%') || !parts[2].endsWith('%')) {
    throw unsupportedPaint(original);
  }
  const h = (((hue % 360) + 360) % 360) / 360;
  const s = clamp(saturation, 0, 1);
  const l = clamp(lightness, 0, 1);
  const q = l < 0.5 ? l * (1 + s) : l + s - l * s;
  const p = 2 * l - q;
  const rgb = [hueToRgb(p, q, h + 1 / 3), hueToRgb(p, q, h), hueToRgb(p, q, h - 1 / 3)];
  return { hex: `#${rgb.map((value) => hex2(value * 255)).join('')}`, alpha: clamp(alpha, 0, 1) };
}

/** A "fill", "stroke" or "color" value. */
export function parseSvgPaint(value: string): SvgPaint {
  const text = value.trim();
  const lower = text.toLowerCase();
  if (lower === 'none') return 'none';
  if (lower === 'currentcolor') return 'currentColor';
  if (lower === 'transparent') return { hex: '#000000', alpha: 0 };
  if (/\b(var|env|attr)\s*\(/.test(lower)) throw unsupportedPaint(text);
  if (/^(color|lab|lch|oklab|oklch|color-mix|device-cmyk)\s*\(/.test(lower) || lower.startsWith('icc-color')) {
    throw new Error(`Unsupported SVG color space: ${text}.`);
  }
  if (text.startsWith('#')) {
    const color = fromHex(text.slice(1));
    if (color) return color;
    throw unsupportedPaint(text);
  }
  const call = /^(rgba?|hsla?)\(([^()]*)\)$/.exec(lower);
  if (call) return functional(call[1], call[2], text);
  const keyword = keywords.get(lower);
  if (keyword) return { hex: `#${keyword}`, alpha: 1 };
  throw unsupportedPaint(text);
}
