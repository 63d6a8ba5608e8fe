-- Demo data. The demo user's password hash is set at every start from the configured password.
insert into storage.buckets (id, public, file_size_limit) values
  ('files', false, null),
  ('org-logos', true, 524288);

insert into public.model_registry
  (display_id, model_id, label, context_window, max_output_tokens, is_default, display_order, is_user_selectable)
values
  ('sonnet-4-6', 'claude-sonnet-4-6', 'Sonnet 4.6', 1000000, 64000, true, 20, true),
  ('opus-4-7', 'claude-opus-4-7', 'Opus 4.7', 1000000, 128000, false, 30, true);

insert into auth.users (id, email, password_hash, email_confirmed_at)
values ('00000000-0000-4000-8000-00000000d001', 'demo@ondrel.test', '!unset', now());

insert into public.orgs (id, name, created_at)
values ('00000000-0000-4000-8000-00000000a001', 'Demo Accounting', '2026-01-01T00:00:00Z');

insert into public.org_members (org_id, user_id, role)
values ('00000000-0000-4000-8000-00000000a001', '00000000-0000-4000-8000-00000000d001', 'owner');

insert into public.org_settings (org_id, org_profile, sidecar_cache_retention, delimiter, subdelimiter, date_format)
values ('00000000-0000-4000-8000-00000000a001', '{"name": "Demo Accounting"}', 'never', '_', '-', 'YYYY-MM-DD');

insert into public.org_tier_caps
  (org_id, max_turns_per_agent_prompt, max_cost_per_agent_prompt_microdollars, max_repeated_tool_calls)
values ('00000000-0000-4000-8000-00000000a001', 40, 5000000, 5);
