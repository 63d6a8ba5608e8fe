import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { client, signedIn, startTestBackend, type TestBackend } from './helpers.js';

let t: TestBackend;
before(async () => {
  t = await startTestBackend();
});
after(() => t.stop());

describe('password sign-in', () => {
  test('the demo user signs in and gets a session with its claims', async () => {
    const c = client(t);
    const { data, error } = await c.auth.signInWithPassword({ email: t.demo.email, password: t.demo.password });
    assert.equal(error, null);
    assert.equal(data.user?.id, t.demo.userId);
    assert.equal(data.session?.token_type, 'bearer');
    assert.ok(data.session!.expires_at! > Date.now() / 1000);
    const claims = JSON.parse(Buffer.from(data.session!.access_token.split('.')[1], 'base64url').toString());
    assert.equal(claims.sub, t.demo.userId);
    assert.equal(claims.role, 'authenticated');
    assert.equal(claims.aud, 'authenticated');
    assert.equal(claims.email, t.demo.email);
    assert.equal(typeof claims.session_id, 'string');
  });

  for (const [name, email, password] of [
    ['a wrong password', 'demo@ondrel.test', 'not-the-password'],
    ['an unknown e-mail', 'nobody@ondrel.test', 'whatever1'],
  ]) {
    test(`${name} gives invalid_credentials`, async () => {
      const { data, error } = await client(t).auth.signInWithPassword({ email, password });
      assert.equal(data.session, null);
      assert.equal(error?.status, 400);
      assert.equal(error?.code, 'invalid_credentials');
    });
  }

  test('an unconfirmed user gets email_not_confirmed', async () => {
    await t.control('users', { email: 'unconfirmed@ondrel.test', password: 'secret-123', confirmed: false });
    const { error } = await client(t).auth.signInWithPassword({ email: 'unconfirmed@ondrel.test', password: 'secret-123' });
    assert.equal(error?.code, 'email_not_confirmed');
  });
});

describe('sign-up', () => {
  test('a new user is signed up and confirmed at once', async () => {
    const { data, error } = await client(t).auth.signUp({
      email: 'new@ondrel.test',
      password: 'long-enough',
      options: { emailRedirectTo: 'http://localhost/auth/sign-in?confirmed=true' },
    });
    assert.equal(error, null);
    assert.equal(data.user?.email, 'new@ondrel.test');
    assert.ok(data.session?.access_token);
    const mail = await t.control('mail');
    assert.deepEqual(mail.at(-1), {
      kind: 'signup',
      email: 'new@ondrel.test',
      redirectTo: 'http://localhost/auth/sign-in?confirmed=true',
    });
  });

  test('signing up twice gives user_already_exists', async () => {
    const { error } = await client(t).auth.signUp({ email: t.demo.email, password: 'long-enough' });
    assert.equal(error?.status, 422);
    assert.equal(error?.code, 'user_already_exists');
  });

  test('a short password gives weak_password with its reasons', async () => {
    const { error } = await client(t).auth.signUp({ email: 'weak@ondrel.test', password: '123' });
    assert.equal(error?.code, 'weak_password');
    assert.deepEqual((error as unknown as { reasons: string[] }).reasons, ['length']);
  });

  test('an invalid address gives email_address_invalid', async () => {
    const { error } = await client(t).auth.signUp({ email: 'not-an-address', password: 'long-enough' });
    assert.equal(error?.code, 'email_address_invalid');
  });

  test('without automatic confirmation there is a user but no session', async () => {
    await t.control('settings', { autoConfirm: false });
    try {
      const { data, error } = await client(t).auth.signUp({ email: 'later@ondrel.test', password: 'long-enough' });
      assert.equal(error, null);
      assert.equal(data.user?.email, 'later@ondrel.test');
      assert.equal(data.session, null);
    } finally {
      await t.control('settings', { autoConfirm: true });
    }
  });

  test('disabled sign-ups give signup_disabled', async () => {
    await t.control('settings', { signupEnabled: false });
    try {
      const { error } = await client(t).auth.signUp({ email: 'closed@ondrel.test', password: 'long-enough' });
      assert.equal(error?.code, 'signup_disabled');
    } finally {
      await t.control('settings', { signupEnabled: true });
    }
  });
});

describe('password reset', () => {
  test('the reset mail is recorded with its redirect', async () => {
    const { error } = await client(t).auth.resetPasswordForEmail(t.demo.email, {
      redirectTo: 'http://localhost/auth/update-password',
    });
    assert.equal(error, null);
    const mail = await t.control('mail');
    assert.equal(mail.at(-1).kind, 'recovery');
    assert.equal(mail.at(-1).redirectTo, 'http://localhost/auth/update-password');
  });
});

describe('sessions', () => {
  test('getUser answers the signed-in user', async () => {
    const c = await signedIn(t);
    const { data, error } = await c.auth.getUser();
    assert.equal(error, null);
    assert.equal(data.user?.id, t.demo.userId);
  });

  test('a refresh rotates the refresh token and an unknown one is refused', async () => {
    const c = await signedIn(t);
    const first = (await c.auth.getSession()).data.session!;
    const { data, error } = await c.auth.refreshSession();
    assert.equal(error, null);
    assert.notEqual(data.session!.refresh_token, first.refresh_token);
    assert.equal(data.user?.id, t.demo.userId);
    const res = await fetch(`${t.url}/auth/v1/token?grant_type=refresh_token`, {
      method: 'POST',
      headers: { apikey: t.key, 'Content-Type': 'application/json' },
      body: JSON.stringify({ refresh_token: 'never-issued' }),
    });
    assert.equal(res.status, 400);
    assert.equal(((await res.json()) as { code: string }).code, 'refresh_token_not_found');
  });

  test('sign-out ends the session: the old token no longer gets the user', async () => {
    const c = await signedIn(t);
    const token = (await c.auth.getSession()).data.session!.access_token;
    const { error } = await c.auth.signOut();
    assert.equal(error, null);
    const res = await fetch(`${t.url}/auth/v1/user`, { headers: { apikey: t.key, Authorization: `Bearer ${token}` } });
    assert.equal(res.status, 403);
    assert.equal(((await res.json()) as { code: string }).code, 'session_not_found');
  });

  test('a forged token is refused with bad_jwt', async () => {
    const c = await signedIn(t);
    const token = (await c.auth.getSession()).data.session!.access_token;
    const [h, p] = token.split('.');
    const res = await fetch(`${t.url}/auth/v1/user`, {
      headers: { apikey: t.key, Authorization: `Bearer ${h}.${p}.AAAA` },
    });
    assert.equal(res.status, 403);
    assert.equal(((await res.json()) as { code: string }).code, 'bad_jwt');
  });

  test('a wrong publishable key is refused', async () => {
    const res = await fetch(`${t.url}/auth/v1/token?grant_type=password`, {
      method: 'POST',
      headers: { apikey: 'wrong', 'Content-Type': 'application/json' },
      body: JSON.stringify({ email: t.demo.email, password: t.demo.password }),
    });
    assert.equal(res.status, 401);
  });
});

describe('token lifetime', () => {
  test('a short lifetime makes tokens expire, and REST says so', async () => {
    const short = await startTestBackend(['--token-ttl', '1']);
    try {
      const c = await signedIn(short);
      const session = (await c.auth.getSession()).data.session!;
      assert.equal(session.expires_in, 1);
      await new Promise((r) => setTimeout(r, 2100));
      const res = await fetch(`${short.url}/rest/v1/orgs?select=id`, {
        headers: { apikey: short.key, Authorization: `Bearer ${session.access_token}` },
      });
      assert.equal(res.status, 401);
      assert.equal(((await res.json()) as { code: string }).code, 'PGRST303');
      const { data, error } = await c.auth.refreshSession();
      assert.equal(error, null);
      assert.ok(data.session!.expires_at! >= session.expires_at!);
    } finally {
      await short.stop();
    }
  });
});
