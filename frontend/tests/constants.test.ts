import { describe, expect, it } from 'vitest';
import {
  ACTIVATION_URL_PREFIX,
  API_BASE,
  DEVICE_CODE_ALPHABET,
  EXAM_URL,
  PLATFORM_HOST_LABEL,
  TRUST_CONFIG_URL,
} from '../src/config/constants';

describe('platform addresses', () => {
  it('derive from the two build-time origins', () => {
    expect(EXAM_URL).toBe(__ORLIX_WEB_ORIGIN__);
    expect(API_BASE).toBe(`${__ORLIX_API_ORIGIN__}/member/api`);
    expect(ACTIVATION_URL_PREFIX).toBe(`${__ORLIX_API_ORIGIN__}/member/api/members/app/activate/`);
    expect(TRUST_CONFIG_URL).toBe(`${__ORLIX_API_ORIGIN__}/member/api/admin/trust-config`);
  });

  it('label the sign-in card with the web host alone', () => {
    expect(`https://${PLATFORM_HOST_LABEL}`).toBe(EXAM_URL);
  });
});

it('device codes use 32 unambiguous symbols', () => {
  expect(new Set(DEVICE_CODE_ALPHABET).size).toBe(32);
  expect(DEVICE_CODE_ALPHABET).not.toMatch(/[IO01]/);
});
