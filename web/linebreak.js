// Line breaking in the browser: where a line of UI text may begin, as UTF-16 offsets of the string.
// Latin (and Korean) text breaks after spaces and after a hyphen inside a word; Chinese between any
// two characters; Japanese between the words the browser's segmenter finds. No line begins with
// closing punctuation, a small kana or a prolonged sound mark, and none ends with opening
// punctuation. The game's C++ calls Module.lwLineStarts for each paragraph.
(function (root) {
  'use strict';
  const CLOSING = new Set(Array.from(
    ')]}»›）］｝〕〉》」』】〙〗〟’”｠、。，．,.・･：；:;！？!?‼⁇⁈⁉…‥ー〜～ゝゞヽヾ々' +
    'ぁぃぅぇぉっゃゅょゎゕゖァィゥェォッャュョヮヵヶㇰㇱㇲㇳㇴㇵㇶㇷㇸㇹㇺㇻㇼㇽㇾㇿ%％‰℃'));
  const OPENING = new Set(Array.from('([{«‹（［｛〔〈《「『【〘〖〝‘“｟'));
  const HYPHENS = new Set(['-', '\u2010']);

  function isSpace(c) { return c === 0x20 || c === 0x09 || c === 0x3000 || c === 0xA0; }
  function isHangul(c) {
    return (c >= 0x1100 && c <= 0x11FF) || (c >= 0x3130 && c <= 0x318F) || (c >= 0xA960 && c <= 0xA97F) ||
           (c >= 0xAC00 && c <= 0xD7FF);
  }
  // Characters written without spaces between words: ideographs, kana, full-width forms.
  function isCJK(c) {
    if (isHangul(c)) return false;
    return (c >= 0x2E80 && c <= 0x9FFF) || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F) ||
           (c >= 0xFF00 && c <= 0xFFEF) || (c >= 0x20000 && c <= 0x3FFFF);
  }
  function isWordChar(ch) { return /[\p{L}\p{N}]/u.test(ch); }

  const segmenters = new Map();
  function wordStarts(text, lang) {
    if (typeof Intl === 'undefined' || typeof Intl.Segmenter !== 'function') return null;
    let seg = segmenters.get(lang);
    if (!seg) {
      try { seg = new Intl.Segmenter(lang, {granularity: 'word'}); } catch (e) { return null; }
      segmenters.set(lang, seg);
    }
    const starts = new Set();
    for (const s of seg.segment(text)) starts.add(s.index);
    return starts;
  }

  function lineStarts(text, lang) {
    lang = String(lang || 'en');
    const japanese = /^ja\b/i.test(lang);
    const words = japanese ? wordStarts(text, 'ja') : null;
    const chars = [];   // [character, UTF-16 offset]
    let off = 0;
    for (const ch of text) { chars.push([ch, off]); off += ch.length; }
    const out = [];
    for (let i = 1; i < chars.length; ++i) {
      const cur = chars[i][0], prev = chars[i - 1][0];
      const c = cur.codePointAt(0), p = prev.codePointAt(0);
      if (isSpace(c)) continue;
      if (CLOSING.has(cur)) continue;
      if (isSpace(p)) { out.push(chars[i][1]); continue; }
      if (OPENING.has(prev)) continue;
      if (HYPHENS.has(prev) && i >= 2 && isWordChar(chars[i - 2][0]) && isWordChar(cur)) { out.push(chars[i][1]); continue; }
      if (isCJK(c) || isCJK(p) || (CLOSING.has(prev) && (isCJK(chars[i - 2] ? chars[i - 2][0].codePointAt(0) : 0)))) {
        if (words && !words.has(chars[i][1])) continue;
        out.push(chars[i][1]);
      }
    }
    return out;
  }

  root.lwLineStarts = lineStarts;
  if (typeof module !== 'undefined' && module.exports) module.exports = {lineStarts};
})(typeof Module !== 'undefined' ? Module : (typeof globalThis !== 'undefined' ? globalThis : this));
