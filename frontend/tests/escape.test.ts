import { describe, expect, it } from 'vitest';
import { escapeHtml } from '../src/escape';

describe('escapeHtml', () => {
  it.each([
    ['a < b', 'a &lt; b'],
    ['Tom & Jerry', 'Tom &amp; Jerry'],
    ['x > y', 'x &gt; y'],
    ['<script>alert("x")</script>', '&lt;script&gt;alert("x")&lt;/script&gt;'],
    ['no\u00a0break', 'no&nbsp;break'],
    [`"double" and 'single'`, `"double" and 'single'`],
    ['plain text', 'plain text'],
    ['', ''],
    [null, ''],
    [undefined, ''],
    [42, '42'],
  ])('%j -> %j', (input, expected) => {
    expect(escapeHtml(input)).toBe(expected);
  });

  it('gives text that parses back to the original as a single text node', () => {
    const original = '<img src=x onerror=alert(1)> & "quoted"';
    const holder = document.createElement('p');
    holder.innerHTML = escapeHtml(original);
    expect(holder.childNodes).toHaveLength(1);
    expect(holder.textContent).toBe(original);
  });
});
