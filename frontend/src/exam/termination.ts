// The card that tells the candidate the exam was ended at the strike limit.
import { escapeHtml } from '../escape';
import type { Violation } from '../monitor/state';

/** Local time of the web view's locale, hours to seconds. */
export function formatViolationTime(timestamp: number): string {
  return new Date(timestamp).toLocaleTimeString(undefined, { hour: '2-digit', minute: '2-digit', second: '2-digit' });
}

function renderViolationItem(violation: Violation): string {
  return (
    '<div class="violation-log-item">' +
    '<span>⚠️</span>' +
    `<div><strong>${escapeHtml(violation.message)}</strong><br>` +
    `<span style="font-size: 0.75rem; color: var(--foreground-muted)">${escapeHtml(violation.detail)}</span></div>` +
    `<span class="v-time">${escapeHtml(formatViolationTime(violation.timestamp))}</span>` +
    '</div>'
  );
}

/** The inside of the termination layer; every text from a violation is escaped. */
export function renderTerminationCard(violations: readonly Violation[]): string {
  const count = violations.length;
  return (
    '<div class="exam-terminated-card">' +
    '<div class="welcome-icon" style="background: var(--destructive); box-shadow: 0 4px 12px hsla(0,84%,60%,0.3); margin: 0 auto 1.25rem">✕</div>' +
    '<h2>Exam Terminated</h2>' +
    `<p>Your exam session has been ended due to ${count} integrity violation${count === 1 ? '' : 's'}.</p>` +
    `<div class="violation-log">${violations.map(renderViolationItem).join('')}</div>` +
    '<button id="btn-terminated-exit" class="btn btn-primary btn-block">Close</button>' +
    '</div>'
  );
}
