// The page's line breaker (web/linebreak.js): where a line may begin, per language.
'use strict';
const assert = require('assert');
const path = require('path');
const {lineStarts} = require(path.join(__dirname, '..', '..', 'web', 'linebreak.js'));

// The text cut at every place a line may begin.
function pieces(text, lang) {
  const out = [];
  let last = 0;
  for (const at of lineStarts(text, lang)) { out.push(text.slice(last, at)); last = at; }
  out.push(text.slice(last));
  return out;
}

const cases = [
  // Latin: after spaces and after a hyphen inside a word; never before punctuation.
  ['en', 'Tap the well-worn door, then go!', ['Tap ', 'the ', 'well-', 'worn ', 'door, ', 'then ', 'go!']],
  ['en', 'A - B', ['A ', '- ', 'B']],
  // Korean: only where a space separates the words.
  ['ko', '작은 소원을 들어 주세요.', ['작은 ', '소원을 ', '들어 ', '주세요.']],
  // Chinese: between any two characters, but no line starts with closing punctuation or ends with
  // opening punctuation.
  ['zh', '我想要（红色的）气球。', ['我', '想', '要', '（红', '色', '的）', '气', '球。']],
  ['zh-Hant', '「好！」他說', ['「好！」', '他', '說']],
];
for (const [lang, text, want] of cases) assert.deepStrictEqual(pieces(text, lang), want, `${lang}: ${text}`);

// Offsets count UTF-16 units, as the game maps them back: a character outside the BMP is two.
assert.deepStrictEqual(lineStarts('\u{20BB7}野家', 'zh'), [2, 3]);

// Japanese keeps the browser's words together, and no small kana or prolonged sound mark starts a
// line.
const ja = pieces('ちょっとコーヒーを飲みたいです。', 'ja');
assert.strictEqual(ja.join(''), 'ちょっとコーヒーを飲みたいです。');
for (const p of ja.slice(1)) assert.ok(!/^[ょっーゃゅぁぃぅぇぉ。、]/.test(p), `line would start with ${p[0]}: ${ja.join('|')}`);
assert.ok(!ja.includes('コ') && ja.some((p) => p.startsWith('コーヒー')), `word split: ${ja.join('|')}`);
assert.ok(ja.length >= 3, `too few places to break: ${ja.join('|')}`);

console.log('linebreak: all cases hold');
